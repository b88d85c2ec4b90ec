/*
 * Checks the life of the settings window around its form: it is created when first opened, reused
 * while open, fitted to the screen and deleted on closing, while the store goes on sampling. The
 * tests start a store first, because the window object only refers to the store and uploader it is
 * given. The final test writes choices to a real preferences file in a temporary folder and reads
 * them with a second settings object.
 */
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "platform/linux/desktop/json_preferences_file.h"
#include "support/temp_folder.h"
#include "ui/settings/settings_fixture.h"
#include "ui/settings/settings_window.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid afterwards.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again and not left empty, since a program can
    // tell the two apart.
    ~ScopedEnv() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; a string literal does.
    const char* name_;
    std::optional<std::string> previous_;
};

class SettingsWindowTest : public testing::SettingsViewTest {
protected:
    int openSettingsWindows() const {
        // Counts the application's visible top-level windows by object name, which would also
        // reveal a second window that SettingsWindow itself no longer points to.
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == SettingsWindow::identifier && w->isVisible()) ++count;
        return count;
    }
    // Deletions requested with deleteLater wait for the event loop, which these tests do not run.
    // This carries them out now, for all objects of the thread.
    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(SettingsWindowTest, OneWindowMadeOnDemandAndBroughtForward) {
    startStore(testing::makeSettings(backend));
    SettingsWindow settings(*store, *uploader);
    // Constructing the object must not create a window yet; only open does.
    EXPECT_EQ(settings.window(), nullptr);
    EXPECT_EQ(openSettingsWindows(), 0);

    settings.open();
    SettingsView* first = settings.window();
    ASSERT_NE(first, nullptr);
    settings.open();
    EXPECT_EQ(settings.window(), first);
    EXPECT_EQ(openSettingsWindows(), 1);
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->windowTitle().toStdString(), "kelvora 設定");
}

// Opened inside the screen at its own size where that fits; resized to its
// minimum, its last row is still reached by scrolling.
TEST_F(SettingsWindowTest, FitsTheScreenAndScrollsToItsLastRow) {
    startStore(testing::makeSettings(backend));
    // The first sample has to come before the window is opened, because the "このMac" row looked up
    // below exists only with a snapshot.
    scheduler.runDue();
    SettingsWindow settings(*store, *uploader);
    settings.open();
    SettingsView* window = settings.window();
    ASSERT_NE(window, nullptr);
    const QRect available = window->screen()->availableGeometry();
    // The frame geometry includes the title bar and borders, so these must fit as well and not
    // just the content.
    EXPECT_TRUE(available.contains(window->frameGeometry())) << window->frameGeometry().height();
    // The height gives way to a low screen: with 600 available and a default of 720, the window is
    // 600 high.
    EXPECT_EQ(window->size(), QSize(SettingsView::defaultSize.width(),
                                    std::min(available.height(), SettingsView::defaultSize.height())));
    EXPECT_LT(window->minimumSize().width(), SettingsView::defaultSize.width());
    EXPECT_LT(window->minimumSize().height(), SettingsView::defaultSize.height() / 2);
    EXPECT_GT(window->maximumSize().height(), SettingsView::defaultSize.height());

    window->resize(window->minimumSize());
    // The layout follows the resize through events, so they are processed before any width is
    // read.
    testing::settle();
    auto* scroll = window->findChild<QScrollArea*>();
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    QWidget* last = window->findChild<QWidget*>("このMac");
    ASSERT_TRUE(last && last->isVisibleTo(window));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    testing::settle();
    // The row's rectangle in the coordinates of the viewport: the row counts as reached only if
    // all of it lies inside.
    const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y() << "+" << shown.height();
}

TEST_F(SettingsWindowTest, ClosingDiscardsTheWindowAndLeavesSamplingRunning) {
    startStore(testing::makeSettings(backend));
    SettingsWindow settings(*store, *uploader);
    settings.open();
    // Closing the settings must not count as closing the last window, which would end the app.
    EXPECT_FALSE(settings.window()->testAttribute(Qt::WA_QuitOnClose));
    settings.window()->close();
    // The window pointer becomes null only when the deferred deletion has run. Any pointer kept
    // from before is invalid from here on.
    runDeferredDeletes();
    EXPECT_EQ(settings.window(), nullptr);
    EXPECT_EQ(openSettingsWindows(), 0);

    const int before = samplesTaken();
    scheduler.advance(10s);
    EXPECT_GT(samplesTaken(), before);

    // Reopened, it shows the choices as they are now.
    store->settings().setInterval(2);
    settings.open();
    ASSERT_NE(settings.window(), nullptr);
    // An interval of 2 s is the first segment, hence index 0.
    EXPECT_EQ(settings.window()->findChild<SegmentedChoice*>("interval")->currentIndex(), 0);
}

// Every choice made in the window is in the preferences file and read back by
// the next run of the app.
TEST_F(SettingsWindowTest, ChoicesSurviveARestart) {
    testing::TempFolder config;
    // Has to be set before standardPath is called, so that the file lands in the temporary folder.
    // Being declared after the folder, it is destroyed first, and the variable is restored before
    // the folder goes.
    const ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
    const auto file = platform::JsonPreferencesFile::standardPath();

    makeView(std::make_unique<AppSettings>(std::make_shared<platform::JsonPreferencesFile>(file), backend.loginItem));
    choose("interval", 2);
    choose("linkIntervalMinutes", 2);
    toggle("linkEnabled")->click();
    // cpu goes first to free a place: with cpuTemp left, network and fan bring the count to
    // exactly three. They are clicked in this order but read back as fan, network, in the order of
    // the items.
    menuSwitch(MenuBarItem::cpu)->click();
    menuSwitch(MenuBarItem::network)->click();
    menuSwitch(MenuBarItem::fan)->click();
    choose("unit", 1);
    // The view uses the store, so it goes first. With both gone, the values below can come only
    // from the file, which a new object reads.
    view.reset();
    store.reset();

    AppSettings restarted(std::make_shared<platform::JsonPreferencesFile>(file), backend.loginItem);
    EXPECT_EQ(restarted.interval(), 10);
    EXPECT_EQ(restarted.linkIntervalMinutes(), 15);
    EXPECT_FALSE(restarted.linkEnabled());
    EXPECT_EQ(restarted.menuItems(), (std::vector{MenuBarItem::cpuTemp, MenuBarItem::fan, MenuBarItem::network}));
    EXPECT_EQ(restarted.unit(), TempUnit::fahrenheit);
}

}  // namespace
}  // namespace kelvora
