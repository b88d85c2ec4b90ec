#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <QtEndian>
#include <gtest/gtest.h>
#include <malloc.h>
#include <xcb/xcb.h>

#include "app/kelvora_mac_app.h"
#include "platform/linux/linux_machine.h"
#include "store/system_store.h"
#include "support/child_process.h"
#include "support/panel_reading.h"
#include "support/remote_property.h"
#include "support/simulated_store.h"
#include "support/stub_status_notifier_watcher.h"
#include "support/wait_for.h"
#include "ui/menu_bar/figure_icon.h"
#include "ui/menu_bar/label_window.h"
#include "ui/menu_bar/status_item.h"
#include "ui/menu_bar/status_notifier_item.h"
#include "ui/popover/details_scroll_area.h"
#include "ui/popover/popover_panel.h"
#include "ui/popover/popover_view.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/toggle_switch.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::waitFor;

// The application over a simulated two-CPU machine in virtual time.
class ApplicationWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<KelvoraMacApp> start() {
        auto app = std::make_unique<KelvoraMacApp>(machine.make(), machine.link);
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

    // The application over a recorded laptop (battery, fans, temperatures: every section).
    std::unique_ptr<KelvoraMacApp> startOnLaptop() {
        using namespace platform;
        Machine laptop =
            linux_machine::machineUnder(Sysroot(KELVORA_SOURCE_DIR "/tests/fixtures/sysroots/intel-hybrid-laptop"));
        laptop.now = [this] { return scheduler.now(); };
        auto store = std::make_unique<SystemStore>(makeSettings(machine.preferences),
                                                   std::make_unique<Collector>(laptop), machine.link, scheduler);
        machine.current = store.get();
        auto app = std::make_unique<KelvoraMacApp>(std::move(store), machine.link);
        scheduler.runDue();
        return app;
    }

    static int popoverPanels() {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) count += qobject_cast<PopoverPanel*>(w) != nullptr;
        return count;
    }

    static QPushButton* button(const QWidget& root, const char* name) { return root.findChild<QPushButton*>(name); }

    testing::SimulatedStore machine{25};
    testing::VirtualScheduler& scheduler = machine.scheduler;
};

// A property of an X window as 32-bit values, read from the X server itself.
std::vector<uint32_t> windowProperty(const QWindow& window, const char* name) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return {};
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    if (!atom) return {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window.winId()), atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    free(atom);
    std::vector<uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

uint32_t atomNamed(const char* name) {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const uint32_t result = atom ? atom->atom : 0;
    free(atom);
    return result;
}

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

// A process that holds gigabytes touched, so that it is among the five by
// memory, and says when it holds them; with ignoreTerm it outlives SIGTERM.
testing::ChildProcess memoryHolder(int gigabytes, bool ignoreTerm) {
    const std::string program =
        std::string(ignoreTerm ? "import signal\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\n" : "") +
        "b = bytearray(" + std::to_string(gigabytes) +
        " << 30)\n"
        "for i in range(0, len(b), 4096): b[i] = 1\n"
        "print('holding', flush=True)\n"
        "import time\ntime.sleep(120)\n";
    return testing::ChildProcess({"/usr/bin/python3", "-c", program});
}

QWidget* processRow(const QWidget& root, pid_t pid) {
    for (QWidget* row : root.findChildren<QWidget*>("processRow"))
        if (row->isVisible() && row->property("pid").toInt() == pid) return row;
    return nullptr;
}

QToolButton* buttonInRow(const QWidget& root, pid_t pid, const char* name) {
    QWidget* row = processRow(root, pid);
    auto* b = row ? row->findChild<QToolButton*>(name) : nullptr;
    return b && b->isVisible() ? b : nullptr;
}

// Clicks the button once it shows in the process's row.
bool clickInRow(const QWidget& root, pid_t pid, const char* name, int milliseconds = 5000) {
    if (!waitFor([&] { return buttonInRow(root, pid, name) != nullptr; }, milliseconds)) return false;
    QTest::mouseClick(buttonInRow(root, pid, name), Qt::LeftButton);
    return true;
}

QString outcomeInRow(const QWidget& root, pid_t pid) {
    QWidget* row = processRow(root, pid);
    auto* outcome = row ? row->findChild<QLabel*>("processOutcome") : nullptr;
    return outcome && outcome->isVisible() ? outcome->text() : QString();
}

// Two processes this test started are ended from the popover by clicks: one
// goes at SIGTERM, the other ignores it and is forced after five seconds.
TEST_F(ApplicationWindowTest, ProcessesSectionEndsTheUsersOwnProcessByClicks) {
    auto polite = memoryHolder(3, false);
    auto stubborn = memoryHolder(2, true);
    ASSERT_TRUE(polite.waitForText("holding", 60s) && stubborn.waitForText("holding", 60s));
    auto app = start();
    sampleTwice();
    LabelWindow* label = labelWindow();
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(waitFor([&] { return label->windowHandle() && label->windowHandle()->isExposed(); }));
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    PopoverPanel& panel = app->panel();
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }));
    scheduler.advance(5s);  // a second read: the CPU shares of the interval
    ASSERT_TRUE(waitFor([&] { return processRow(panel, polite.pid()) && processRow(panel, stubborn.pid()); }));
    testing::settle();
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(QString(KELVORA_BINARY_DIR) +
                                                                   "/popover-processes.png");

    ASSERT_TRUE(clickInRow(panel, polite.pid(), "endProcess"));
    // Asked first: nothing is sent until the confirmation.
    ASSERT_TRUE(clickInRow(panel, polite.pid(), "cancelEndProcess"));
    ASSERT_TRUE(clickInRow(panel, polite.pid(), "endProcess"));
    ASSERT_TRUE(clickInRow(panel, polite.pid(), "confirmEndProcess"));
    ASSERT_TRUE(waitFor([&] { return outcomeInRow(panel, polite.pid()) == "終了しました"; }));
    EXPECT_EQ(polite.finish(5s), 128 + SIGTERM);
    testing::settle();
    QTest::qWait(300);  // the X server draws the row in its own time
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(QString(KELVORA_BINARY_DIR) +
                                                                   "/popover-process-ended.png");

    // The outcome stays a moment; then the rows follow the samples again.
    ASSERT_TRUE(clickInRow(panel, stubborn.pid(), "endProcess", 10000));
    ASSERT_TRUE(clickInRow(panel, stubborn.pid(), "confirmEndProcess"));
    EXPECT_TRUE(waitFor([&] { return outcomeInRow(panel, stubborn.pid()) == "終了を待っています"; }));
    ASSERT_TRUE(clickInRow(panel, stubborn.pid(), "forceEndProcess", 8000));
    ASSERT_TRUE(waitFor([&] { return outcomeInRow(panel, stubborn.pid()) == "終了しました"; }));
    EXPECT_EQ(stubborn.finish(5s), 128 + SIGKILL);
}

// The app spends most of its life with the popover closed: it is made when
// first opened, kept for a quick look again, then dropped with its widgets.
TEST_F(ApplicationWindowTest, ThePopoverIsMadeWhenOpenedAndDroppedOnceItStaysClosed) {
    auto app = start();
    LabelWindow* label = labelWindow();
    ASSERT_NE(label, nullptr);
    sampleTwice();
    EXPECT_EQ(popoverPanels(), 0);
    const qsizetype closedWidgets = QApplication::allWidgets().size();

    qsizetype openWidgets = 0;
    for (int round = 0; round < 5; ++round) {
        app->openPopover();
        ASSERT_TRUE(waitFor([&] { return app->store().popoverOpen(); })) << "round " << round;
        ASSERT_TRUE(waitFor([&] { return app->store().samplesInFlight() == 0; }));
        testing::settle();
        EXPECT_EQ(popoverPanels(), 1);
        // Every opening shows the same number of widgets: none pile up.
        if (round == 0) openWidgets = QApplication::allWidgets().size();
        EXPECT_EQ(QApplication::allWidgets().size(), openWidgets) << "round " << round;
        QTest::keyClick(&app->panel(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !app->store().popoverOpen(); }));
        // A look again soon after finds the same popover; one left closed goes.
        scheduler.advance(round < 4 ? 5s : 60s);
        testing::settle();
        EXPECT_EQ(popoverPanels(), round < 4 ? 1 : 0) << "round " << round;
    }
    EXPECT_EQ(QApplication::allWidgets().size(), closedWidgets);

    // A click opens it again as before.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitFor([&] { return app->store().popoverOpen() && app->panel().isVisible(); }));
    EXPECT_EQ(app->panel().width(), PopoverContent::width);
    QTest::keyClick(&app->panel(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !app->store().popoverOpen(); }));
}

// A popover made anew at every opening brings new palettes, and the style
// keys its pixmaps by palette: dropping a popover must not leave its pixmaps
// behind, or each opening adds some 17 kB until the style's cache is full.
TEST_F(ApplicationWindowTest, PopoversMadeAndDroppedOverAndOverLeaveNothingBehind) {
    auto app = std::make_unique<KelvoraMacApp>(machine.make(), machine.link, 0s);
    scheduler.runDue();
    sampleTwice();
    const auto openAndDrop = [&] {
        app->openPopover();
        ASSERT_TRUE(waitFor([&] { return app->store().popoverOpen() && app->store().samplesInFlight() == 0; }));
        testing::settle();
        QTest::keyClick(&app->panel(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !app->store().popoverOpen(); }));
        scheduler.runDue();
        ASSERT_EQ(popoverPanels(), 0);
    };
    for (int round = 0; round < 10; ++round) openAndDrop();
    const size_t heldBefore = ::mallinfo2().uordblks;
    constexpr size_t rounds = 30;
    for (size_t round = 0; round < rounds; ++round) openAndDrop();
    // A round keeps a little (the sample its opening takes: the fake uploader
    // keeps each one); a popover's pixmaps left behind would be 20 kB more.
    constexpr size_t keptPerRound = size_t(12) << 10;
    EXPECT_LT(::mallinfo2().uordblks, heldBefore + rounds * keptPerRound);
}

// The popover's Japanese text, bold and regular, loads font faces of about a
// megabyte each; a dropped popover takes them along.
TEST_F(ApplicationWindowTest, ADroppedPopoverTakesTheFontFacesItLoadedAlong) {
    auto app = std::make_unique<KelvoraMacApp>(machine.make(), machine.link, 0s);
    scheduler.runDue();
    sampleTwice();
    testing::settle();
    const auto held = [] {
        const struct mallinfo2 heap = ::mallinfo2();
        return heap.uordblks + heap.hblkhd;  // large blocks are mappings of their own
    };
    const size_t before = held();
    app->openPopover();
    ASSERT_TRUE(waitFor([&] { return app->store().popoverOpen() && app->store().samplesInFlight() == 0; }));
    testing::settle();
    const size_t open = held();
    QTest::keyClick(&app->panel(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !app->store().popoverOpen(); }));
    scheduler.runDue();
    ASSERT_EQ(popoverPanels(), 0);
    testing::settle();
    EXPECT_LT(held(), before + (size_t(512) << 10)) << "open: " << (open - before) / 1024 << " KiB more";
}

TEST_F(ApplicationWindowTest, TheLabelStripIsADockThatReservesItsStrip) {
    auto app = start();
    LabelWindow* label = labelWindow();
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(waitFor([&] { return label->windowHandle() && label->windowHandle()->isExposed(); }));
    const QWindow& window = *label->windowHandle();
    EXPECT_EQ(windowProperty(window, "_NET_WM_WINDOW_TYPE"), std::vector{atomNamed("_NET_WM_WINDOW_TYPE_DOCK")});
    // Top strut as high as the strip, over the strip's width; the plain strut for older managers.
    const QRect strip = label->geometry();
    const std::vector<uint32_t> partial{
        0, 0, uint32_t(strip.bottom() + 1), 0, 0, 0, 0, 0, uint32_t(strip.left()), uint32_t(strip.right()), 0, 0};
    EXPECT_EQ(windowProperty(window, "_NET_WM_STRUT_PARTIAL"), partial);
    EXPECT_EQ(windowProperty(window, "_NET_WM_STRUT"), std::vector<uint32_t>(partial.begin(), partial.begin() + 4));
    // A wider text moves the strip's left end with it.
    sampleTwice();
    ASSERT_TRUE(waitFor([&] { return label->text() == "CPU 25%"; }));
    ASSERT_TRUE(waitFor([&] { return windowProperty(window, "_NET_WM_STRUT_PARTIAL")[8] == uint32_t(label->x()); }));
}

// Runs on a 1280×720 screen: the laptop's popover is taller than that.
TEST_F(ApplicationWindowTest, SmallScreenPopoverFitsAndItsButtonsWorkByKeyboard) {
    auto app = startOnLaptop();
    sampleTwice();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    PopoverPanel& panel = app->panel();
    panel.openBelow(labelWindow()->geometry());
    ASSERT_TRUE(waitFor([&] { return app->store().popoverOpen() && app->store().snapshot(); }));
    testing::settle();
    auto* view = qobject_cast<PopoverView*>(panel.content());
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->sizeHint().height(), available.height()) << "the recording no longer needs more than the screen";

    EXPECT_LE(panel.height(), available.height());
    EXPECT_TRUE(available.contains(panel.geometry())) << panel.geometry().y() << "+" << panel.height();
    auto* details = panel.findChild<DetailsScrollArea*>();
    ASSERT_NE(details, nullptr);
    EXPECT_GT(details->verticalScrollBar()->maximum(), 0);
    for (const char* name : {"settingsButton", "quitButton"}) {
        QPushButton* b = button(panel, name);
        ASSERT_NE(b, nullptr) << name;
        const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_TRUE(panel.geometry().contains(onScreen)) << name;
    }
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.save(QString(KELVORA_BINARY_DIR) + "/popover-1280x720.png");

    // Scrolled down and a button in focus, the place survives the next sample's rebuild.
    details->verticalScrollBar()->setValue(details->verticalScrollBar()->maximum());
    const int scrolled = details->verticalScrollBar()->value();
    const auto tabTo = [&](const char* name) {
        // Past the processes section's end buttons, one per row of each list.
        for (int i = 0; i < 6 + 2 * int(ProcessTable::shown) && QApplication::focusWidget() != button(panel, name); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &panel, Qt::Key_Tab);
        return QApplication::focusWidget() == button(panel, name);
    };
    ASSERT_TRUE(tabTo("quitButton"));
    const int refreshes = view->refreshes();
    scheduler.advance(5s);
    ASSERT_TRUE(waitFor([&] { return view->refreshes() > refreshes; }));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == button(panel, "quitButton"); }));
    EXPECT_EQ(panel.findChild<DetailsScrollArea*>()->verticalScrollBar()->value(), scrolled);

    // Escape closes from a focused button; Enter presses the settings button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !panel.isVisible(); }));
    panel.openBelow(labelWindow()->geometry());
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }));
    ASSERT_TRUE(tabTo("settingsButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return settingsWindows() == 1; }));
    app->settingsWindow().window()->close();
}

// Runs on the small screens (1280×720, 1024×600) with a window manager
// (openbox) started here, whose frame and the label strip's strut take room:
// the settings window opens inside the free area, frame and all, and its last
// row scrolls into view.
TEST_F(ApplicationWindowTest, SmallScreenSettingsWindowFitsAndScrollsToItsLastRow) {
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (openbox.isEmpty()) GTEST_SKIP() << "openbox is not installed";
    QProcess manager;
    manager.start(openbox, QStringList());
    ASSERT_TRUE(manager.waitForStarted());

    auto app = startOnLaptop();
    sampleTwice();
    LabelWindow* label = labelWindow();
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(waitFor([&] { return label->windowHandle() && label->windowHandle()->isExposed(); }, 30000));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(waitFor([&] { return screen->availableGeometry().top() > 0; }, 30000));
    const QRect available = screen->availableGeometry();

    app->openWindow(SettingsWindow::identifier);
    SettingsView* window = app->settingsWindow().window();
    ASSERT_NE(window, nullptr);
    // Framed by the manager, then placed again for its frame.
    ASSERT_TRUE(waitFor(
        [&] {
            return window->windowHandle()->isExposed() && window->frameGeometry() != window->geometry() &&
                   available.contains(window->frameGeometry());
        },
        30000))
        << window->frameGeometry().y() << "+" << window->frameGeometry().height() << " in " << available.y() << "+"
        << available.height();
    testing::settle();
    EXPECT_TRUE(available.contains(window->frameGeometry()));
    EXPECT_EQ(window->width(), SettingsView::defaultSize.width());
    EXPECT_LT(window->minimumHeight(), window->height());

    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    testing::settle();
    for (const char* name : {"通信", "温度の取得元", "このMac"}) {
        QWidget* row = window->findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_TRUE(row && row->isVisible()) << name;
        const QRect onScreen(row->mapToGlobal(QPoint(0, 0)), row->size());
        const QRect viewport(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
        EXPECT_TRUE(viewport.contains(onScreen) && available.contains(onScreen)) << name << " at " << onScreen.y();
    }
    const QSize size = screen->geometry().size();
    screen->grabWindow(0).toImage().save(QString(KELVORA_BINARY_DIR) +
                                         QString("/settings-%1x%2.png").arg(size.width()).arg(size.height()));
    window->close();
    app.reset();
    manager.terminate();
    manager.waitForFinished(5000);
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
    machine.link.setAccount(LinkState::Account::signedOut);
    machine.link.status = "iCloud にサインインしていません";
    auto app = start();
    auto* popover = qobject_cast<PopoverView*>(app->panel().content());
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->state().account, LinkState::Account::signedOut);

    app->openWindow(SettingsWindow::identifier);
    SettingsView* settings = app->settingsWindow().window();
    ASSERT_NE(settings, nullptr);
    auto* status = settings->findChild<QWidget*>("状態")->findChild<QLabel*>("value");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), machine.link.status);
    settings->findChild<ToggleSwitch*>("linkEnabled")->click();
    EXPECT_EQ(machine.link.feed.settingsApplied, 1);
    settings->close();
}

// Runs with a session bus of its own (dbus-run-session) where a stub watcher
// with a host stands in for the panel.
// The services in the order the application made them: their names end in a count.
QStringList inCreationOrder(QStringList services) {
    const auto count = [](const QString& name) { return name.section('-', -1).toInt(); };
    std::sort(services.begin(), services.end(),
              [&](const QString& a, const QString& b) { return count(a) < count(b); });
    return services;
}

TEST_F(ApplicationWindowTest, StatusNotifierLabelFollowsTheMenuBarText) {
    QDBusConnection panelBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
    if (!panelBus.isConnected()) GTEST_SKIP() << "no session bus";
    testing::StubStatusNotifierWatcher watcher(panelBus);
    ASSERT_TRUE(watcher.start());

    auto app = start();
    ASSERT_EQ(app->statusItem().kind(), StatusItem::Kind::statusNotifier);
    EXPECT_EQ(labelWindow(), nullptr);
    // The item, and beside it one for the CPU temperature waiting for its figure.
    ASSERT_TRUE(waitFor([&] { return watcher.registered().size() == 2; }));
    const QString service = inCreationOrder(watcher.registered()).front();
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

// The panel starts after the application, goes away and comes back.
TEST_F(ApplicationWindowTest, StatusNotifierHostThatStartsLaterTakesTheItemFromTheLabelStrip) {
    QDBusConnection panelBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
    if (!panelBus.isConnected()) GTEST_SKIP() << "no session bus";
    auto app = start();
    sampleTwice();
    const StatusItem& item = app->statusItem();
    ASSERT_EQ(item.kind(), StatusItem::Kind::labelWindow);
    {
        // A watcher whose host is not there yet leaves the strip; the host registering takes the item.
        testing::StubStatusNotifierWatcher watcher(panelBus);
        watcher.hostRegistered = false;
        ASSERT_TRUE(watcher.start());
        QTest::qWait(3 * StatusItem::settleMs);
        EXPECT_EQ(item.kind(), StatusItem::Kind::labelWindow);
        watcher.registerHost();
        ASSERT_TRUE(waitFor([&] { return item.kind() == StatusItem::Kind::statusNotifier; }, 10000));
        EXPECT_EQ(labelWindow(), nullptr);
        ASSERT_TRUE(waitFor([&] { return watcher.registered().size() == 1; }));
        EXPECT_EQ(testing::remoteProperty(panelBus, watcher.registered().front(), StatusNotifierItem::objectPath,
                                          "org.kde.StatusNotifierItem", "XAyatanaLabel")
                      .toString(),
                  "CPU 25%");
        watcher.stop();  // the panel quits
        ASSERT_TRUE(waitFor([&] { return item.kind() == StatusItem::Kind::labelWindow; }, 10000));
        ASSERT_NE(labelWindow(), nullptr);
        EXPECT_EQ(labelWindow()->text(), "CPU 25%");
    }
    testing::StubStatusNotifierWatcher restarted(panelBus);
    ASSERT_TRUE(restarted.start());
    ASSERT_TRUE(waitFor([&] { return item.kind() == StatusItem::Kind::statusNotifier; }, 10000));
    EXPECT_EQ(labelWindow(), nullptr);
    ASSERT_TRUE(waitFor([&] { return restarted.registered().size() == 1; }));
    restarted.stop();
}

TEST_F(ApplicationWindowTest, StatusNotifierMenuOpensTheSettingsAndTheToolTipMakesWayForThePopover) {
    QDBusConnection panelBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
    if (!panelBus.isConnected()) GTEST_SKIP() << "no session bus";
    testing::StubStatusNotifierWatcher watcher(panelBus);
    ASSERT_TRUE(watcher.start());
    auto app = start();
    sampleTwice();
    // CPU and its temperature, one item each; the first is the item itself.
    ASSERT_TRUE(waitFor([&] { return watcher.registered().size() == 2; }));
    const QString service = watcher.registered().front();
    const auto property = [&](const char* name) {
        return testing::remoteProperty(panelBus, service, StatusNotifierItem::objectPath, "org.kde.StatusNotifierItem",
                                       name);
    };
    const QString menuPath = property("Menu").value<QDBusObjectPath>().path();
    const auto menuCall = [&](const char* method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", method);
        call.setArguments(arguments);
        QDBusPendingCall pending = panelBus.asyncCall(call);
        waitFor([&] { return pending.isFinished(); });
        return pending.reply();
    };
    const QDBusMessage layout = menuCall("GetLayout", {0, -1, QStringList{"label"}});
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    QStringList labels;
    for (const auto& entry : testing::menuEntry(layout.arguments().at(1).value<QDBusArgument>()).children)
        labels << entry.properties.value("label").toString();
    EXPECT_EQ(labels, (QStringList{"設定…", "終了"}));
    menuCall("Event", {1, "clicked", QVariant::fromValue(QDBusVariant(QString())), 0u});
    ASSERT_TRUE(waitFor([] { return settingsWindows() == 1; }));
    app->settingsWindow().window()->close();

    EXPECT_EQ(testing::toolTipTitle(property("ToolTip")).toStdString(), "CPU 25%");
    app->openPopover();
    ASSERT_TRUE(waitFor([&] { return app->store().popoverOpen(); }));
    EXPECT_EQ(testing::toolTipTitle(property("ToolTip")).toStdString(), "");
    QTest::keyClick(&app->panel(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !app->store().popoverOpen(); }));
    EXPECT_EQ(testing::toolTipTitle(property("ToolTip")).toStdString(), "CPU 25%");
    watcher.stop();
}

// Collects the icon signals an item sends over the bus.
class IconSignals : public QObject {
    Q_OBJECT

public:
    int count = 0;

public slots:
    void newIcon() { ++count; }
};

// The icon as the host reads it: the first pixmap of IconPixmap, back in host byte order.
QImage exportedIcon(const QDBusConnection& bus, const QString& service) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, StatusNotifierItem::objectPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << "org.kde.StatusNotifierItem"
        << "IconPixmap";
    QDBusPendingReply<QDBusVariant> reply = bus.asyncCall(get);
    waitFor([&] { return reply.isFinished(); });
    if (!reply.isValid()) return {};
    const QDBusArgument arg = reply.value().variant().value<QDBusArgument>();
    QImage first;
    arg.beginArray();
    while (!arg.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        arg.beginStructure();
        arg >> width >> height >> bytes;
        arg.endStructure();
        if (!first.isNull() || bytes.size() != qsizetype(width) * height * 4) continue;
        first = QImage(width, height, QImage::Format_ARGB32);
        for (qsizetype i = 0; i < qsizetype{width} * height; ++i)
            reinterpret_cast<quint32*>(first.bits())[i] = qFromBigEndian<quint32>(bytes.constData() + 4 * i);
    }
    arg.endArray();
    return first;
}

TEST_F(ApplicationWindowTest, StatusNotifierItemsDrawEveryFigureAndChangeOnlyWithThem) {
    QDBusConnection panelBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
    if (!panelBus.isConnected()) GTEST_SKIP() << "no session bus";
    testing::StubStatusNotifierWatcher watcher(panelBus);
    ASSERT_TRUE(watcher.start());
    machine.preferences.preferences->setStringArray("menuItems", {"cpu", "memory", "cpuTemp"});

    auto app = startOnLaptop();
    ASSERT_EQ(app->statusItem().kind(), StatusItem::Kind::statusNotifier);
    EXPECT_TRUE(app->statusItem().iconShowsFigures());
    const auto firstPixmap = [](const MenuBarFigure& figure) {
        return FigureIcon::draw(figure, FigureIcon::sizes[0])[0].convertToFormat(QImage::Format_ARGB32);
    };
    // The items on the bus now, in the order they were made: the item first.
    const auto services = [&] {
        QStringList live;
        for (const QString& service : inCreationOrder(watcher.registered()))
            if (panelBus.interface()->isServiceRegistered(service)) live.append(service);
        return live;
    };
    ASSERT_TRUE(waitFor([&] { return !services().isEmpty(); }));
    IconSignals icons;
    ASSERT_TRUE(panelBus.connect(services().front(), StatusNotifierItem::objectPath, "org.kde.StatusNotifierItem",
                                 "NewIcon", &icons, SLOT(newIcon())));

    sampleTwice();
    const std::vector<MenuBarFigure>& figures = app->store().menuBarFigures();
    ASSERT_EQ(figures.size(), 3u) << app->store().menuBarText();
    // One item per figure, each with its own picture.
    ASSERT_TRUE(waitFor([&] { return icons.count >= 1; }));
    QList<QImage> shown;
    ASSERT_TRUE(waitFor([&] {
        shown.clear();
        for (const QString& service : services()) shown.append(exportedIcon(panelBus, service));
        return shown.size() == 3 && shown[0] == firstPixmap(figures[0]) && shown[1] == firstPixmap(figures[1]) &&
               shown[2] == firstPixmap(figures[2]);
    }));
    EXPECT_EQ(app->statusItem().moreFigures()->count(), 2);
    // The same figures again and again: no new picture, nothing drawn.
    testing::settle();
    const int redraws = app->statusItem().figureIcon().redraws(), signalled = icons.count;
    for (int i = 0; i < 3; ++i) scheduler.advance(5s);
    testing::settle();
    EXPECT_EQ(icons.count, signalled);
    EXPECT_EQ(app->statusItem().figureIcon().redraws(), redraws);
    app.reset();
    watcher.stop();
}

TEST_F(ApplicationWindowTest, StatusNotifierHostThatShowsLabelsGetsTheMarkAndTheLabel) {
    QDBusConnection panelBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
    if (!panelBus.isConnected()) GTEST_SKIP() << "no session bus";
    testing::StubStatusNotifierWatcher watcher(panelBus);
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(panelBus.registerService("org.ayatana.indicator.application"));

    auto app = start();
    ASSERT_EQ(app->statusItem().kind(), StatusItem::Kind::statusNotifier);
    EXPECT_FALSE(app->statusItem().iconShowsFigures());
    ASSERT_TRUE(waitFor([&] { return watcher.registered().size() == 1; }));
    const QString service = watcher.registered().front();
    EXPECT_EQ(exportedIcon(panelBus, service), markImages().front().convertToFormat(QImage::Format_ARGB32));
    sampleTwice();
    EXPECT_EQ(exportedIcon(panelBus, service), markImages().front().convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(testing::remoteProperty(panelBus, service, StatusNotifierItem::objectPath, "org.kde.StatusNotifierItem",
                                      "XAyatanaLabel")
                  .toString(),
              "CPU 25%");
    panelBus.unregisterService("org.ayatana.indicator.application");
    watcher.stop();
}

// A tray along the top right of the screen, 24 pixels high, light grey.
void startTrayer(QProcess& tray, const QString& trayer) {
    tray.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                        "--SetDockType", "true", "--tint", "0xd0d0d0", "--transparent", "false"});
}

QImage trayPicture() {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, QGuiApplication::primaryScreen()->geometry().right() - 200, 0, 200, 24)
        .toImage();
}

// The figure's white digits on the dark plate are on screen.
int whitePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).lightness() > 230;
    return count;
}

// The window the toolkit embeds into the XEmbed tray for a tray icon.
QWidget* embeddedTrayIcon() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 && w->isVisible()) return w;
    }
    return nullptr;
}

// Hovers the widget as the window system does: the tooltip it shows, empty for none.
std::string hoverToolTip(QWidget& widget) {
    QToolTip::hideText();
    const QPoint centre = widget.rect().center();
    QHelpEvent hover(QEvent::ToolTip, centre, widget.mapToGlobal(centre));
    QApplication::sendEvent(&widget, &hover);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

QStringList menuTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) texts << action->text();
    return texts;
}

// Runs beside a real XEmbed tray (trayer) started here.
TEST_F(ApplicationWindowTest, XEmbedTrayShowsEveryChosenFigure) {
    const QString trayer = QStandardPaths::findExecutable("trayer");
    if (trayer.isEmpty()) GTEST_SKIP() << "trayer is not installed";
    QProcess tray;
    startTrayer(tray, trayer);
    ASSERT_TRUE(tray.waitForStarted());
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    machine.preferences.preferences->setStringArray("menuItems", {"cpu", "memory", "cpuTemp"});

    auto app = startOnLaptop();
    ASSERT_EQ(app->statusItem().kind(), StatusItem::Kind::trayIcon);
    EXPECT_TRUE(app->statusItem().iconShowsFigures());
    sampleTwice();
    ASSERT_EQ(app->store().menuBarFigures().size(), 3u) << app->store().menuBarText();
    EXPECT_EQ(app->statusItem().moreFigures()->count(), 2);
    // Each figure's tag is on screen in its colour: C blue, M green, the thermometer orange.
    const auto tagsShown = [](const QImage& image) {
        bool blue = false, green = false, orange = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.hsvSaturation() < 120 || c.value() < 150) continue;
                blue |= std::abs(c.hsvHue() - 210) < 20;
                green |= std::abs(c.hsvHue() - 135) < 20;
                orange |= std::abs(c.hsvHue() - 25) < 12;
            }
        return blue && green && orange;
    };
    ASSERT_TRUE(waitFor([&] { return tagsShown(trayPicture()); }, 10000));
    testing::settle();
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(QString(KELVORA_BINARY_DIR) + "/xembed-tray.png");
    // Each square is drawn in the one size the tray shows it, and in no other.
    const QWidget* embedded = embeddedTrayIcon();
    ASSERT_NE(embedded, nullptr);
    const QList<int> traySide{std::min(embedded->width(), embedded->height())};
    for (qsizetype picture = 0; picture < 3; ++picture)
        EXPECT_EQ(app->statusItem().figureIcon().sidesDrawn(picture), traySide) << picture;
    const int redraws = app->statusItem().figureIcon().redraws();
    for (int i = 0; i < 3; ++i) scheduler.advance(5s);
    EXPECT_EQ(app->statusItem().figureIcon().redraws(), redraws);

    app.reset();
    tray.terminate();
    tray.waitForFinished(5000);
}

// A tray that starts after the application, as at login, and stops again (a panel restart).
TEST_F(ApplicationWindowTest, XEmbedTrayStartedLaterTakesTheItemAndTheStripReturnsWhenItStops) {
    const QString trayer = QStandardPaths::findExecutable("trayer");
    if (trayer.isEmpty()) GTEST_SKIP() << "trayer is not installed";
    auto app = start();
    sampleTwice();
    ASSERT_EQ(app->statusItem().kind(), StatusItem::Kind::labelWindow);
    ASSERT_NE(labelWindow(), nullptr);

    QProcess tray;
    startTrayer(tray, trayer);
    ASSERT_TRUE(tray.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return app->statusItem().kind() == StatusItem::Kind::trayIcon; }, 10000));
    EXPECT_EQ(labelWindow(), nullptr);
    ASSERT_TRUE(waitFor([] { return whitePixels(trayPicture()) > 20; }, 10000)) << "no figure in the tray";
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(QString(KELVORA_BINARY_DIR) +
                                                                   "/xembed-tray-late.png");
    QWidget* icon = nullptr;
    ASSERT_TRUE(waitFor([&] { return (icon = embeddedTrayIcon()) != nullptr; }));

    // A right click shows the menu, and no popover.
    QMenu& menu = app->statusItem().menu();
    QTest::mouseClick(icon, Qt::RightButton, {}, icon->rect().center());
    ASSERT_TRUE(waitFor([&] { return menu.isVisible(); }));
    EXPECT_EQ(menuTexts(menu), (QStringList{"設定…", "終了"}));
    testing::settle();
    EXPECT_FALSE(app->panel().isVisible());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(menu.actions().front()).center());
    ASSERT_TRUE(waitFor([] { return settingsWindows() == 1; }));
    app->settingsWindow().window()->close();

    // A left click opens the popover; hovering the icon then shows no tooltip over it.
    EXPECT_EQ(hoverToolTip(*icon), "CPU 25%");
    QTest::mouseClick(icon, Qt::LeftButton, {}, icon->rect().center());
    ASSERT_TRUE(waitFor([&] { return app->panel().isVisible() && app->store().popoverOpen(); }));
    EXPECT_EQ(hoverToolTip(*icon), "");
    QTest::keyClick(&app->panel(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !app->store().popoverOpen(); }));
    EXPECT_EQ(hoverToolTip(*icon), "CPU 25%");
    QToolTip::hideText();

    tray.terminate();
    ASSERT_TRUE(tray.waitForFinished(5000));
    ASSERT_TRUE(waitFor([&] { return app->statusItem().kind() == StatusItem::Kind::labelWindow; }, 10000));
    LabelWindow* label = labelWindow();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "CPU 25%");
    EXPECT_TRUE(waitFor([&] { return label->windowHandle() && label->windowHandle()->isExposed(); }));
}

// Runs with a window manager (openbox) started here: a maximised window stays below the label strip.
TEST_F(ApplicationWindowTest, WindowManagerKeepsMaximisedWindowsBelowTheLabelStrip) {
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (openbox.isEmpty()) GTEST_SKIP() << "openbox is not installed";
    QProcess manager;
    manager.start(openbox, QStringList());
    ASSERT_TRUE(manager.waitForStarted());

    auto app = start();
    LabelWindow* label = labelWindow();
    ASSERT_NE(label, nullptr);
    // A window manager that is still starting maps the strip late: on a loaded machine, seconds late.
    ASSERT_TRUE(waitFor([&] { return label->windowHandle() && label->windowHandle()->isExposed(); }, 30000));
    // The manager has taken the strip into account once the available area shrinks.
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::primaryScreen()->availableGeometry().top() > 0; }, 30000));

    QWidget window;
    window.setWindowTitle("maximised");
    window.showMaximized();
    ASSERT_TRUE(waitFor(
        [&] { return window.isMaximized() && window.windowHandle()->isExposed() && window.frameGeometry().top() > 0; },
        30000));
    testing::settle();
    EXPECT_GE(window.frameGeometry().top(), label->geometry().bottom() + 1);
    EXPECT_GT(window.height(), QGuiApplication::primaryScreen()->geometry().height() / 2);
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(QString(KELVORA_BINARY_DIR) +
                                                                   "/label-strip-maximised.png");
    window.close();
    app.reset();
    manager.terminate();
    manager.waitForFinished(5000);
}

}  // namespace
}  // namespace kelvora

#include "application_window_test.moc"
