/*
 * Checks a widget that reports whether the window it sits in is visible, through a callback that
 * records each report in order. The tests move the view between windows, or show, hide and
 * activate those windows, and then compare the recorded list. Most clear the list just before the
 * step under test, so that only that step's reports are judged.
 */
#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include "support/wait_for.h"
#include "ui/popover/visibility_view.h"

namespace kelvora {
namespace {

using testing::settle;
using testing::waitFor;

// Windows shown on the offscreen platform and a view whose reports are recorded.
class VisibilityViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_ = new VisibilityView([this](bool visible) { reports.push_back(visible); });
    }
    // A window that is destroyed takes the view with it.
    void TearDown() override { delete view_.data(); }

    // ASSERT needs a function returning void, and its failure leaves only this helper, not the
    // calling test. The window handle is null until the native window exists, hence the check
    // before asking for exposure.
    static void shown(QWidget& window) {
        window.resize(100, 100);
        window.show();
        ASSERT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    }

    // Hides the window and makes it active: a view no longer observing it stays silent.
    void expectNoReportsFrom(QWidget& window) {
        // The list must be empty on entry, since it is the whole list that is checked at the end.
        window.hide();
        settle();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&window, &activate);
        EXPECT_TRUE(reports.empty());
    }

    std::vector<bool> reports;
    // Does not own the view: it turns null when a parent window deletes it, and deleting null in
    // TearDown does nothing.
    QPointer<VisibilityView> view_;
};

TEST_F(VisibilityViewTest, MovingIntoAShownWindowReportsTrueOnce) {
    QWidget window;
    shown(window);
    view_->setParent(&window);
    settle();
    // Comparing the whole list also rejects a second, repeated report.
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_EQ(view_->observedWindow(), &window);
    EXPECT_EQ(view_->size(), window.size());  // lies behind the whole content
    window.resize(140, 90);
    settle();
    EXPECT_EQ(view_->size(), QSize(140, 90));
}

TEST_F(VisibilityViewTest, MovingIntoAHiddenWindowReportsFalse) {
    QWidget window;
    view_->setParent(&window);
    // Checked without settling, so the report has to come from within setParent().
    EXPECT_EQ(reports, std::vector<bool>{false});
}

TEST_F(VisibilityViewTest, ShowingAndHidingTheWindowReport) {
    QWidget window;
    // The view goes one level down, so the window it must follow is not its direct parent.
    auto* content = new QWidget(&window);
    view_->setParent(content);
    reports.clear();
    shown(window);
    settle();
    ASSERT_FALSE(reports.empty());
    // How many reports arrive is left open; the last one must be right.
    EXPECT_TRUE(reports.back());
    reports.clear();
    window.hide();
    settle();
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back());
}

TEST_F(VisibilityViewTest, BecomingActiveReportsAgainUnchanged) {
    QWidget window;
    QWidget other;
    shown(window);
    shown(other);
    view_->setParent(&window);
    // The first window has to lose activation before it can become active again.
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return other.isActiveWindow(); }));
    settle();
    reports.clear();
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
    settle();
    EXPECT_EQ(reports, std::vector<bool>{true});
}

TEST_F(VisibilityViewTest, LeavingTheWindowReportsNothingAndStopsObserving) {
    QWidget window;
    shown(window);
    view_->setParent(&window);
    settle();
    reports.clear();
    view_->setParent(nullptr);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(view_->observedWindow(), nullptr);
    expectNoReportsFrom(window);
}

TEST_F(VisibilityViewTest, MovingToAnotherWindowDropsTheFirst) {
    QWidget first;
    QWidget second;
    shown(first);
    view_->setParent(&first);
    settle();
    reports.clear();
    view_->setParent(&second);
    // The second window was never shown; the single false is its state, and leaving the first adds
    // no report.
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_EQ(view_->observedWindow(), &second);
    reports.clear();
    expectNoReportsFrom(first);
}

TEST_F(VisibilityViewTest, FollowsAContainerMovedIntoAWindow) {
    QWidget window;
    shown(window);
    QWidget container;
    view_->setParent(&container);
    reports.clear();
    auto* layout = new QVBoxLayout(&window);
    // The layout gives the container a new parent while the view's own parent stays the same, so
    // the view has to notice a move further up.
    layout->addWidget(&container);
    settle();
    EXPECT_EQ(view_->observedWindow(), &window);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), true);  // the window is on screen
    container.setParent(nullptr);
    // Without a parent again, the view is left for TearDown to delete.
    view_->setParent(nullptr);
}

}  // namespace
}  // namespace kelvora
