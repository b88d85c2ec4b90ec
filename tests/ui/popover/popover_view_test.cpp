/*
 * Drives the popover against a simulated machine whose clock moves only when a test advances it,
 * so each refresh can be counted exactly. Samples, setting changes and uploader changes reach the
 * store or the link first; the event loop then carries them to the view, which is why the tests
 * settle or wait before they look. The checks compare the refresh count, the gauge texts and the
 * identity of the widgets before and after a change.
 */
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include "store/app_settings.h"
#include "store/system_store.h"
#include "support/simulated_store.h"
#include "support/wait_for.h"
#include "ui/popover/history_chart.h"
#include "ui/popover/popover_view.h"
#include "ui/popover/ring_view.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;

// A store over a simulated two-CPU machine in virtual time, and the popover on it.
class PopoverViewTest : public ::testing::Test {
protected:
    PopoverViewTest() : store(machine.make()) {}

    // Returns with the popover open and no sample in flight, so a refresh count read afterwards
    // includes nothing left over from opening.
    std::unique_ptr<PopoverView> shownView() {
        auto view = std::make_unique<PopoverView>(*store, machine.link, PopoverContent::Actions{}, false);
        view->show();
        EXPECT_TRUE(testing::waitFor([&] { return store->popoverOpen(); }));
        // Opening samples at once; let that sample land and its rebuild happen.
        EXPECT_TRUE(testing::waitFor([&] { return store->samplesInFlight() == 0; }));
        testing::settle();
        return view;
    }

    QStringList gaugeTexts(const PopoverView& view) {
        QStringList texts;
        for (RingView* ring : view.content()->findChildren<RingView*>()) texts << ring->text();
        return texts;
    }

    // The store is made from the machine, so the machine must be declared first; it is then also
    // destroyed last.
    testing::SimulatedStore machine{50};
    testing::VirtualScheduler& scheduler = machine.scheduler;
    std::unique_ptr<SystemStore> store;
};

TEST_F(PopoverViewTest, ShowsTheStoreAtOnceAndReportsItsVisibility) {
    PopoverView view(*store, machine.link, {}, false);
    // Nothing has been sampled yet, so the four gauges show a dash, and building the view already
    // counts as one refresh.
    EXPECT_EQ(gaugeTexts(view), (QStringList{"—", "—", "—", "—"}));
    EXPECT_EQ(view.refreshes(), 1);
    EXPECT_FALSE(store->popoverOpen());

    view.show();
    ASSERT_TRUE(testing::waitFor([&] { return store->popoverOpen(); }));
    EXPECT_EQ(view.width(), PopoverContent::width);
    view.hide();
    ASSERT_TRUE(testing::waitFor([&] { return !store->popoverOpen(); }));
}

TEST_F(PopoverViewTest, OneSampleMakesOneRefreshOfTheSameWidgets) {
    auto view = shownView();
    store->start();
    scheduler.runDue();  // the first sample primes the CPU counters
    // CPU usage is the difference between two readings of the counters, so it takes this second
    // sample to give a figure.
    scheduler.advance(1s);
    testing::settle();
    ASSERT_TRUE(store->snapshot() && store->snapshot()->cpuUsage);
    EXPECT_EQ(gaugeTexts(*view).front(), "50%");
    // Becomes null if the content is destroyed, so a replacement at the same address cannot pass
    // for the old widget.
    QPointer<PopoverContent> content = view->content();
    const QList<RingView*> rings = content->findChildren<RingView*>();
    const QList<HistoryChart*> charts = content->findChildren<HistoryChart*>();
    // The key changes when the palette is modified, so an equal key later shows that the palette
    // was left alone.
    const qint64 palette = content->palette().cacheKey();
    for (int sample = 1; sample <= 3; ++sample) {
        const int refreshes = view->refreshes();
        scheduler.advance(5s);  // a new snapshot and a new history, published together
        testing::settle();
        // Snapshot and history both change, yet the count may rise by one only, not by two.
        EXPECT_EQ(view->refreshes(), refreshes + 1) << sample;
        EXPECT_EQ(view->state().history.size(), store->history().size());
        // The new figures are shown by the widgets already there, in the same palette.
        ASSERT_EQ(view->content(), content.data());
        EXPECT_EQ(content->findChildren<RingView*>(), rings);
        EXPECT_EQ(content->findChildren<HistoryChart*>(), charts);
        EXPECT_EQ(content->palette().cacheKey(), palette);
        EXPECT_EQ(charts.front()->points().size(), store->history().size());
    }
}

TEST_F(PopoverViewTest, AHiddenPopoverRefreshesOnlyWhenShownAgain) {
    auto view = shownView();
    view->hide();
    store->start();
    scheduler.runDue();
    scheduler.advance(5s);
    scheduler.advance(5s);
    testing::settle();
    const int refreshes = view->refreshes();
    // The samples taken while hidden have reached the store but not the gauges.
    EXPECT_EQ(gaugeTexts(*view).front(), "—");
    view->show();  // fresh before the first paint
    // No events are processed after show(), so the refresh has to happen within that call.
    EXPECT_EQ(view->refreshes(), refreshes + 1);
    EXPECT_EQ(gaugeTexts(*view).front(), "50%");
}

TEST_F(PopoverViewTest, AChangeOfUnitOrLinkSwitchRefreshes) {
    auto view = shownView();
    const int refreshes = view->refreshes();
    store->settings().setUnit(TempUnit::fahrenheit);
    // Settling after each change keeps the two refreshes apart, so that each can be counted.
    testing::settle();
    EXPECT_EQ(view->refreshes(), refreshes + 1);
    EXPECT_EQ(view->state().unit, TempUnit::fahrenheit);
    // Flipping the present value makes this a change whatever the default is.
    store->settings().setLinkEnabled(!store->settings().linkEnabled());
    testing::settle();
    EXPECT_EQ(view->refreshes(), refreshes + 2);
}

TEST_F(PopoverViewTest, ThePhoneLineFollowsTheUploader) {
    auto view = shownView();
    auto phoneLine = [&] {
        // Looked up anew on each call, so a label replaced by a refresh is not kept; a missing one
        // gives a readable failure instead of a null access.
        auto* line = view->content()->findChild<QLabel*>("phoneStatus");
        return line ? line->text().toStdString() : "(no line)";
    };
    EXPECT_EQ(phoneLine(), "iPhone：まだ送っていません");
    machine.link.setAccount(LinkState::Account::restricted);
    testing::settle();
    EXPECT_EQ(phoneLine(), "iPhone：送信できません");
    machine.link.setAccount(LinkState::Account::available);
    machine.link.setLastUpload(scheduler.now());
    testing::settle();
    // Only the change away from the unsent text is checked, not the wording that replaces it.
    EXPECT_NE(phoneLine(), "iPhone：まだ送っていません");
}

TEST_F(PopoverViewTest, FollowsTheDesktopsAppearanceUnlessOneIsForced) {
    // The palette belongs to the whole application and must be put back for later tests. The
    // checks below are EXPECTs, which do not return early, so the last line is reached even when
    // one fails.
    const QPalette original = QApplication::palette();
    PopoverView following(*store, machine.link, {});
    PopoverView forced(*store, machine.link, {}, false);
    following.show();
    forced.show();
    auto background = [](const PopoverView& view) { return view.content()->palette().color(QPalette::Window); };
    EXPECT_EQ(background(following), Theme::light().background);

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    EXPECT_TRUE(testing::waitFor([&] { return background(following) == Theme::dark().background; }));
    // Checked once the other view has turned dark, when the new palette has already taken effect.
    EXPECT_EQ(background(forced), Theme::light().background);
    QApplication::setPalette(original);
}

}  // namespace
}  // namespace kelvora
