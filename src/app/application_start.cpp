#include "app/application_start.h"

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include "app/kelvora_mac_app.h"
#include "build_info.h"
#include "link/cloud/cloud_account.h"
#include "link/cloud/cloud_account_cache.h"
#include "link/cloud/own_cloud_sessions.h"
#include "link/cloud/postgres_cloud.h"
#include "link/cloud/postgres_push_channel.h"
#include "link/lan/mac_link_lan_server.h"
#include "platform/computer_name.h"
#include "platform/desktop_notifier.h"
#include "platform/diagnostics.h"
#include "platform/free_memory.h"
#include "platform/history_database.h"
#include "platform/linux/desktop/instance_claim.h"
#include "platform/linux/desktop/window_system.h"
#include "platform/logger.h"
#include "platform/machine.h"
#include "platform/main_thread.h"
#include "platform/notification_source.h"
#include "platform/scheduler.h"
#include "platform/watched_preference.h"
#include "store/alert_notices.h"
#include "store/app_settings.h"
#include "store/history_recorder.h"

namespace kelvora::application_start {

namespace {

// The cloud and its pushes are the account's PostgreSQL server, as sign-in
// (another process) last stored it; the account is read off the main thread
// and kept until it changes.
MacLinkUploader::Dependencies linkDependencies() {
    const auto stored = platform::watchStandardPreference(CloudAccount::preferenceKey);
    const auto keyring = credentials();
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
    const bool available =
        PostgresCloud::availableFor(arguments, std::getenv("XCTestConfigurationFilePath") != nullptr);
    const auto account = std::make_shared<CloudAccountCache>(
        [stored, keyring] { return CloudAccount::read(stored->string(), *keyring); }, platform::systemScheduler());
    account->start(*stored);
    const PostgresCloud::AccountSource current = [account] { return account->current(); };
    const auto loginRefused = [weak = std::weak_ptr(account)] {
        if (const auto cache = weak.lock()) cache->refresh();
    };
    // The pushes leave out what the cloud's own connections changed.
    const auto ownSessions = std::make_shared<OwnCloudSessions>();
    auto cloud = std::make_shared<PostgresCloud>(available, current, PostgresCloud::productionTimeout, ownSessions);
    cloud->onLoginRefused(loginRefused);
    auto push = std::make_shared<PostgresPushChannel>(current, PostgresCloud::productionTimeout,
                                                      PostgresPushChannel::productionRetryDelay, ownSessions);
    push->onLoginRefused(loginRefused);
    return {
        platform::systemScheduler(),
        platform::standardPreferences(),
        keyring,
        std::move(cloud),
        platform::applicationLog("MacLink"),
        platform::systemWakeNotifications(),
        account,
        std::move(push),
        platform::computerName,
        [](const std::string& macID, const SymmetricKey& key, LANServer::ClientCountHandler onClientCount) {
            return std::make_unique<MacLinkLANServer>(macID, key, std::move(onClientCount));
        },
    };
}

// The history kept across runs, unless this run is started without it.
std::unique_ptr<HistoryRecorder> historyRecorder() {
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains("-noHistory")) return nullptr;
    return std::make_unique<HistoryRecorder>([] {
        return platform::openHistoryDatabase(platform::historyDatabasePath(), platform::HistoryAccess::write,
                                             platform::applicationLog("History"));
    });
}

}  // namespace

std::unique_ptr<Collector> makeCollector() { return std::make_unique<Collector>(platform::currentMachine()); }

MacLinkUploader& uploader() {
    static std::once_flag made;
    std::call_once(made, [] { MacLinkUploader::makeShared(linkDependencies()); });
    return MacLinkUploader::shared();
}

std::unique_ptr<SystemStore> makeStore() {
    return std::make_unique<SystemStore>(std::make_unique<AppSettings>(), makeCollector(), uploader(),
                                         platform::systemScheduler());
}

std::shared_ptr<platform::PreferencesStore> preferences() { return platform::standardPreferences(); }

std::shared_ptr<platform::CredentialStore> credentials() { return platform::systemCredentialStore(); }

int runApplication(int argc, char** argv) {
    // The app runs for days, showing and hiding windows.
    platform::keepLargeBlocksApart();
    // Qt aborts when it cannot reach its window system; say so instead.
    auto windowSystem = std::make_unique<platform::WindowSystemCheck>();
    if (!windowSystem->reachable()) {
        std::cerr << "kelvora: no display to show the menu-bar item on (DISPLAY and WAYLAND_DISPLAY are unset or "
                     "unreachable); --dump and --render-popover need none\n";
        return 1;
    }
    // The menu-bar item and an open popover repaint a little on every sample.
    // Through X shared memory each repaint also brings a completion event,
    // which wakes the X event thread and then the main thread; repaints this
    // small cost less sent over the connection itself.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    windowSystem.reset();
    // Closing the settings window leaves the menu-bar item running.
    QApplication::setQuitOnLastWindowClosed(false);
    using Outcome = platform::InstanceClaim::Outcome;
    const auto instance = platform::claimSessionInstance(QString(build_info::productIdentifier) + ".mac");
    if (instance->outcome() == Outcome::handedOver) return 0;
    if (instance->outcome() == Outcome::holderSilent) {
        std::cerr << "kelvora: another instance is running in this session but does not answer\n";
        return 1;
    }
    auto store = makeStore();
    store->keepHistory(historyRecorder());
    KelvoraMacApp application(std::move(store), uploader());
    QObject::connect(instance.get(), &platform::InstanceClaim::openRequested, &application,
                     &KelvoraMacApp::openPopover);
    // The first sample is applied only once the event loop runs: no alert fires before this.
    const auto notifier = platform::sessionDesktopNotifier(platform::applicationLog("Alerts"));
    notifier->onOpened([&application] { application.openPopover(); });
    const AlertNotices notices(application.store(), *notifier);
    return QApplication::exec();
}

}  // namespace kelvora::application_start
