/*
 * Builds the touch application inside one function, ties its objects to the QML pages and runs the
 * event loop. The two stores feed the account, the computer list and the screen take the account
 * by reference, and the pages reach all of them through context properties. Each object is
 * declared after those it refers to, so that on return the engine and its pages go first and the
 * account outlives its users.
 */
#include "tools/kelvora-phone/app/phone_app.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

#include "platform/linux/desktop/json_preferences_file.h"
#include "platform/linux/desktop/system_credential_store.h"
#include "platform/linux/xdg/xdg_config_home.h"
#include "tools/kelvora-phone/app/appearance.h"
#include "tools/kelvora-phone/app/computer_list.h"
#include "tools/kelvora-phone/app/computer_screen.h"
#include "tools/kelvora-phone/app/phone_account.h"
#include "tools/kelvora-phone/app/prefixed_credential_store.h"
#include "tools/kelvora-phone/app/test_hook.h"
#include "ui/app_icon.h"

// The pages are linked from a static library: only a call keeps them. The
// call declares its function, which lives outside any namespace.
static void keepPages() { Q_INIT_RESOURCE(phone_app); }

namespace kelvora {

int runPhoneApp(int argc, char** argv, const std::optional<CloudWatch::Address>& address) {
    keepPages();
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName("kelvora-phone");
    QGuiApplication::setDesktopFileName(KELVORA_PHONE_APP_ID);
    QGuiApplication::setWindowIcon(appIcon());

    // The app's own preferences beside the computer's; its password under its own item name.
    const auto preferences = std::make_shared<platform::JsonPreferencesFile>(platform::xdgConfigHome() /
                                                                             "kelvora-phone" / "preferences.json");
    const auto credentials =
        std::make_shared<PrefixedCredentialStore>(platform::systemCredentialStore(), PhoneAccount::credentialPrefix);

    PhoneAccount account(preferences, credentials);
    ComputerList computers(account);
    ComputerScreen screen(account, address);
    Appearance appearance;

    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty("account", &account);
    engine.rootContext()->setContextProperty("computers", &computers);
    engine.rootContext()->setContextProperty("computerScreen", &screen);
    engine.rootContext()->setContextProperty("appearance", &appearance);
    engine.load(QUrl("qrc:/kelvora-phone/Main.qml"));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    // Main.qml that does not load, or whose root is not a window, ends here with exit status 1,
    // before any sign-in begins.
    if (!window) return 1;

    // Declared after the engine, so that it goes before the window it holds a reference to.
    std::unique_ptr<TestHook> hook;
    if (const QByteArray socket = qgetenv("KELVORA_PHONE_TEST_HOOK"); !socket.isEmpty())
        hook = std::make_unique<TestHook>(QString::fromLocal8Bit(socket), *window, account, computers, screen);
    // Comes after the pages are loaded, so that they are there to show the changes that the
    // sign-in signals.
    account.start();
    return QGuiApplication::exec();
}

}  // namespace kelvora
