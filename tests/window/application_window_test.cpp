#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "store/system_store.h"
#include "support/remote_property.h"
#include "support/simulated_store.h"
#include "support/stub_status_notifier_watcher.h"
#include "support/wait_for.h"
#include "ui/kelvora_mac_app.h"
#include "ui/label_window.h"
#include "ui/popover_panel.h"
#include "ui/popover_view.h"
#include "ui/settings_view.h"
#include "ui/settings_window.h"
#include "ui/status_item.h"
#include "ui/status_notifier_item.h"
#include "ui/toggle_switch.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::waitFor;

// The application over a simulated two-CPU machine in virtual time.
class ApplicationWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<KelvoraMacApp> start() {
        auto app = std::make_unique<KelvoraMacApp>(machine.make());
        scheduler.runDue();
        return app;
    }

    // Two samples: the first primes the CPU counters, the second gives a figure.
    void sampleTwice() {
        scheduler.advance(5s);
        scheduler.advance(5s);
    }

    static LabelWindow* labelWindow() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* label = qobject_cast<LabelWindow*>(w); label && label->isVisible()) return label;
        }
        return nullptr;
    }

    static int settingsWindows() {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) count += qobject_cast<SettingsView*>(w) && w->isVisible();
        return count;
    }

    testing::SimulatedStore machine{25};
    testing::VirtualScheduler& scheduler = machine.scheduler;
};

TEST_F(ApplicationWindowTest, TheLabelWindowOpensThePopoverWhichTellsTheStore) {
    auto app = start();
    ASSERT_EQ(app->statusItem().kind(), StatusItem::Kind::labelWindow);
    LabelWindow* label = labelWindow();
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(waitFor([&] { return label->windowHandle() && label->windowHandle()->isExposed(); }));
    EXPECT_EQ(label->geometry().topRight(), QGuiApplication::primaryScreen()->geometry().topRight());
    sampleTwice();
    ASSERT_TRUE(waitFor([&] { return label->text() == "CPU 25%"; })) << label->text().toStdString();
    EXPECT_EQ(label->text().toStdString(), app->store().menuBarText());
    EXPECT_FALSE(app->store().popoverOpen());

    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    PopoverPanel& panel = app->panel();
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return app->store().popoverOpen(); }));
    EXPECT_EQ(panel.width(), PopoverContent::width);
    EXPECT_GE(panel.geometry().top(), label->geometry().bottom());

    // The panel is drawn on the screen: its background differs from the bare
    // root window. The X server draws it in its own time.
    const QPoint inside = panel.geometry().center();
    QImage screen;
    EXPECT_TRUE(waitFor([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return screen.pixelColor(inside) != screen.pixelColor(QPoint(5, screen.height() - 5));
    }));
    screen.save(QString(KELVORA_BINARY_DIR) + "/application-window-test.png");

    QTest::keyClick(&panel, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !panel.isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return !app->store().popoverOpen(); }));
}

TEST_F(ApplicationWindowTest, TheSettingsButtonKeepsOneSettingsWindow) {
    auto app = start();
    EXPECT_EQ(settingsWindows(), 0);
    for (int i = 0; i < 2; ++i) {
        app->panel().openBelow(labelWindow()->geometry());
        // Opening makes the store publish and sample, which rebuilds the content: click what is there after.
        ASSERT_TRUE(waitFor([&] { return app->store().popoverOpen(); }));
        ASSERT_TRUE(waitFor([&] { return app->store().samplesInFlight() == 0; }));
        testing::settle();
        QPushButton* settings = nullptr;
        for (QPushButton* b : app->panel().findChildren<QPushButton*>()) {
            if (b->text() == "設定…") settings = b;
        }
        ASSERT_NE(settings, nullptr);
        QTest::mouseClick(settings, Qt::LeftButton);
        ASSERT_TRUE(waitFor([] { return settingsWindows() == 1; }));
    }
    QWidget* window = app->settingsWindow().window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "kelvora 設定");
    EXPECT_EQ(settingsWindows(), 1);

    window->close();
    ASSERT_TRUE(waitFor([] { return settingsWindows() == 0; }));
    // The item and the sampling go on.
    EXPECT_NE(labelWindow(), nullptr);
    sampleTwice();
    EXPECT_EQ(app->store().menuBarText(), "CPU 25%");
}

TEST_F(ApplicationWindowTest, BothScenesShowAndTellTheStoresUploader) {
    machine.link.setAccount(LinkUploader::Account::signedOut);
    machine.link.status = "iCloud にサインインしていません";
    auto app = start();
    auto* popover = qobject_cast<PopoverView*>(app->panel().content());
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->state().account, LinkUploader::Account::signedOut);

    app->openWindow(SettingsWindow::identifier);
    SettingsView* settings = app->settingsWindow().window();
    ASSERT_NE(settings, nullptr);
    auto* status = settings->findChild<QWidget*>("状態")->findChild<QLabel*>("value");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), machine.link.status);
    settings->findChild<ToggleSwitch*>("linkEnabled")->click();
    EXPECT_EQ(machine.link.settingsApplied, 1);
    settings->close();
}

// Runs with a session bus of its own (dbus-run-session) where a stub watcher
// with a host stands in for the panel.
TEST_F(ApplicationWindowTest, StatusNotifierLabelFollowsTheMenuBarText) {
    QDBusConnection panelBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
    if (!panelBus.isConnected()) GTEST_SKIP() << "no session bus";
    testing::StubStatusNotifierWatcher watcher(panelBus);
    ASSERT_TRUE(watcher.start());

    auto app = start();
    ASSERT_EQ(app->statusItem().kind(), StatusItem::Kind::statusNotifier);
    EXPECT_EQ(labelWindow(), nullptr);
    ASSERT_TRUE(waitFor([&] { return watcher.registered().size() == 1; }));
    const QString service = watcher.registered().front();
    auto label = [&] {
        return testing::remoteProperty(panelBus, service, StatusNotifierItem::objectPath, "org.kde.StatusNotifierItem",
                                       "XAyatanaLabel")
            .toString()
            .toStdString();
    };
    EXPECT_EQ(label(), app->store().menuBarText());
    sampleTwice();
    ASSERT_EQ(app->store().menuBarText(), "CPU 25%");
    EXPECT_EQ(label(), "CPU 25%");
    watcher.stop();
}

}  // namespace
}  // namespace kelvora
