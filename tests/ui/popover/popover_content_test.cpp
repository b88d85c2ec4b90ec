/*
 * Builds the whole popover from a PopoverState and checks its layout, texts, buttons and keyboard
 * focus, then how sparingly it repaints. The repaint tests put the content in a shown window, let
 * the first paints pass, and count events through a filter while refresh brings new states. With a
 * process table attached, the figures of a sample are held back until the processes answer or a
 * time limit runs out, so those tests also depend on the order and timing of reads from another
 * thread.
 */
#include <thread>

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "support/fake_process_list.h"
#include "support/tab_stops.h"
#include "support/wait_for.h"
#include "ui/popover/detail_sections_view.h"
#include "ui/popover/gauge_row.h"
#include "ui/popover/history_chart.h"
#include "ui/popover/history_section.h"
#include "ui/popover/popover_content.h"
#include "ui/popover/processes_section.h"
#include "ui/popover/ring_view.h"
#include "ui/render_probe.h"
#include "ui/widget_capture.h"

namespace kelvora {
namespace {

const TimePoint t0 = fromSecondsSince1970(1'750'000'000);

// The GPU is left unset, so the row has three rings. The middle history entry has no temperature,
// so the CPU chart gets three points and the temperature chart two.
PopoverState richState() {
    PopoverState state;
    MacSnapshot s;
    s.date = t0;
    s.cpuUsage = 0.2;
    s.memoryUsed = 1;
    s.memoryTotal = 2;
    s.diskFree = 1;
    s.diskTotal = 2;
    s.powerWatts = 5;
    state.snapshot = s;
    state.history = {
        {t0, 0.1, 50.0}, {t0 + std::chrono::seconds(5), 0.3, std::nullopt}, {t0 + std::chrono::seconds(10), 0.2, 52.0}};
    state.now = t0 + std::chrono::seconds(15);
    return state;
}

// Returns the first label whose text matches exactly, or null if there is none.
QLabel* labelWithText(const QWidget& root, const QString& text) {
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text() == text) return label;
    }
    return nullptr;
}

TEST(PopoverContent, Is340WideWithItsHeightFollowingTheContent) {
    PopoverContent empty(PopoverState{}, Theme::light(), {});
    PopoverContent rich(richState(), Theme::light(), {});
    const QImage emptyImage = testing::renderAt(empty);
    const QImage richImage = testing::renderAt(rich);
    EXPECT_EQ(emptyImage.width(), 340);
    EXPECT_EQ(richImage.width(), 340);
    EXPECT_GT(richImage.height(), emptyImage.height());
    // 16 points of padding around a 308-point column.
    auto* gauges = rich.findChild<GaugeRow*>();
    ASSERT_NE(gauges, nullptr);
    EXPECT_EQ(gauges->geometry(), QRect(16, 16, 308, gauges->height()));
    EXPECT_EQ(rich.findChildren<QWidget*>("divider").size(), 3);
}

TEST(PopoverContent, BeforeTheFirstSnapshotShowsFourEmptyGaugesAndNoDetails) {
    PopoverContent content(PopoverState{}, Theme::light(), {});
    testing::renderAt(content);
    const auto rings = content.findChildren<RingView*>();
    ASSERT_EQ(rings.size(), 4);
    for (RingView* ring : rings) EXPECT_EQ(ring->text(), "—");
    auto* details = content.findChild<DetailSectionsView*>();
    ASSERT_NE(details, nullptr);
    // The details view exists even without a snapshot, but holds no labels.
    EXPECT_TRUE(details->findChildren<QLabel*>().isEmpty());
    const auto charts = content.findChildren<HistoryChart*>();
    ASSERT_EQ(charts.size(), 2);
    EXPECT_EQ(charts[1]->domain(), (ChartDomain{0, 1}));
}

TEST(PopoverContent, ThePhoneLineShowsOnlyWhileTheLinkIsOn) {
    PopoverState state = richState();
    PopoverContent off(state, Theme::light(), {});
    EXPECT_EQ(off.findChild<QLabel*>("phoneStatus"), nullptr);

    state.linkEnabled = true;
    // The age is measured from the state's own now, not from the clock, so the text is the same on
    // every run.
    state.lastUpload = state.now - std::chrono::minutes(12);
    PopoverContent on(state, Theme::light(), {});
    auto* line = on.findChild<QLabel*>("phoneStatus");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "iPhone：12分前に送信");
}

TEST(PopoverContent, ChartsTakeTheHistoryInTheDisplayUnit) {
    PopoverState state = richState();
    state.unit = TempUnit::fahrenheit;
    PopoverContent content(state, Theme::light(), {});
    const auto charts = content.findChildren<HistoryChart*>();
    ASSERT_EQ(charts.size(), 2);
    ASSERT_EQ(charts[0]->points().size(), 3u);
    // Usage is charted in percent, so 0.3 becomes 30.
    EXPECT_DOUBLE_EQ(charts[0]->points()[1].value, 30);
    EXPECT_EQ(charts[0]->domain(), (ChartDomain{0, 100}));
    ASSERT_EQ(charts[1]->points().size(), 2u);  // the entry without a temperature is left out
    // 50 °C is 122 °F and 52 °C is 125.6 °F. The domain starts 2 below the lowest value, at 120.
    // The highest plus 2 would be 127.6, but a domain spans at least 8, so it ends at 128.
    EXPECT_DOUBLE_EQ(charts[1]->points()[0].value, 122);
    EXPECT_EQ(charts[1]->domain(), (ChartDomain{120, 128}));
    EXPECT_NE(labelWithText(content, "直近10分"), nullptr);
    EXPECT_NE(labelWithText(content, "CPU温度"), nullptr);
}

// Counts the paint events (or events of another type) each watched widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QEvent::Type type = QEvent::Paint) : type_(type) {}
    template <typename W>
    void watch(const QList<W*>& widgets) {
        for (W* w : widgets) {
            w->installEventFilter(this);
            // Each watched widget starts with an entry of zero. A widget that isn't watched also
            // reads as 0 in of(), so a zero means something only for watched ones.
            counts_[w] = 0;
        }
    }
    int of(const QObject* widget) const { return counts_.value(widget); }
    int total() const {
        int sum = 0;
        for (int n : counts_) sum += n;
        return sum;
    }
    void reset() {
        for (int& n : counts_) n = 0;
    }

protected:
    // Returning false passes the event on, so the widget still paints as usual and counting
    // changes nothing. Qt drops the filter by itself when the counter is destroyed before the
    // widgets.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == type_) ++counts_[watched];
        return false;
    }

private:
    QEvent::Type type_;
    QHash<const QObject*, int> counts_;
};

// A new sample repaints the gauges and charts whose figures it changed and
// nothing else; the same figures again repaint nothing.
TEST(PopoverContent, ASampleRepaintsOnlyTheViewsWhoseFiguresChanged) {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // The window is the parent and deletes the content, so the content has no owner of its own in
    // the test.
    auto* content = new PopoverContent(richState(), Theme::light(), {}, &window);
    layOutAtNaturalSize(*content);
    window.resize(content->size());
    window.show();
    // The paints caused by showing the window must be over before the counter is installed, or
    // they would count as repaints of the first sample.
    testing::settle();
    const QList<RingView*> rings = content->findChildren<RingView*>();
    const QList<HistoryChart*> charts = content->findChildren<HistoryChart*>();
    ASSERT_EQ(rings.size(), 3);  // no GPU
    ASSERT_EQ(charts.size(), 2);
    PaintCounter paints;
    paints.watch(rings);
    paints.watch(charts);

    PopoverState state = richState();
    content->refresh(state);
    testing::settle();
    EXPECT_EQ(paints.total(), 0);

    state.snapshot->cpuUsage = 0.4;
    content->refresh(state);
    testing::settle();
    EXPECT_EQ(paints.of(rings[0]), 1);
    EXPECT_EQ(paints.total(), 1) << "only the CPU gauge";

    paints.reset();
    // The entry has both a usage and a temperature, so each chart gains one point. The snapshot
    // stays the same, so no ring may repaint.
    state.history.push_back({t0 + std::chrono::seconds(15), 0.4, 51.0});
    content->refresh(state);
    testing::settle();
    EXPECT_EQ(paints.of(charts[0]), 1);
    EXPECT_EQ(paints.of(charts[1]), 1);
    EXPECT_EQ(paints.total(), 2) << "only the two charts";

    // Memory moves by a few bytes at every sample: the same arc and the same
    // percentage repaint nothing.
    state.snapshot->memoryUsed = 1'000'000;
    // The jump to larger numbers is settled and its paints are cleared first. After that,
    // 1,000,004 of 2,000,000 is 0.500002, which still reads 50%.
    state.snapshot->memoryTotal = 2'000'000;
    content->refresh(state);
    testing::settle();
    paints.reset();
    state.snapshot->memoryUsed = 1'000'004;
    content->refresh(state);
    testing::settle();
    EXPECT_EQ(paints.total(), 0) << "memory moved by four bytes";
}

// The processes come from another thread after the figures; a sample waits
// for them, so that its figures and its processes are painted in one pass,
// but never longer than answerAwaitedMs.
TEST(PopoverContent, ASampleIsPaintedWithItsProcesses) {
    const auto list = std::make_shared<testing::FakeProcessList>();
    // One process with 200 MiB resident, to which each sample adds 100 MiB, so the process list
    // has something new to show as well.
    list->processes = {{10, 1, 0, 200 << 20, "mine"}};
    PopoverContent::Actions actions;
    actions.processes = std::make_shared<ProcessTable>(list, nullptr);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* content = new PopoverContent(richState(), Theme::light(), actions, &window);
    layOutAtNaturalSize(*content);
    window.resize(content->size());
    window.show();
    // The opening read is waited for and settled here, so that it mixes neither with the paints
    // nor with the answers counted below.
    ASSERT_TRUE(testing::waitFor([&] { return list->reads == 1; }));
    testing::settle();
    RingView* cpu = content->findChildren<RingView*>().first();
    PaintCounter paints;
    paints.watch(QList<RingView*>{cpu});
    // Qt sends a window an UpdateRequest when it is to repaint its dirty parts, so counting them
    // on the window tells how many passes a sample took, however many widgets each pass covered.
    PaintCounter passes(QEvent::UpdateRequest);  // the window's repaints, each one sent to the screen
    passes.watch(QList<QWidget*>{&window});
    int answers = 0;
    QObject::connect(content->findChild<ProcessesSection*>(), &ProcessesSection::answered, [&] { ++answers; });

    const auto sample = [&](double cpuUsage, std::chrono::milliseconds readTakes) {
        // Samples are kept at least shortestIntervalMs apart, since the test expects each refresh
        // to bring an answer of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(ProcessesSection::shortestIntervalMs));
        // The delay and the new figure have to be in place before refresh, which sets off the next
        // read.
        list->delay = readTakes;
        list->processes[0].residentBytes += 100 << 20;  // a figure of the processes moves too
        PopoverState state = richState();
        state.snapshot->cpuUsage = cpuUsage;
        // Cleared right before the refresh, so the counts belong to this sample alone.
        paints.reset();
        passes.reset();
        content->refresh(state);
    };
    sample(0.4, std::chrono::milliseconds(30));
    // A single round of events, not a full settle: the read still has most of its 30 ms to go, and
    // the ring must not have painted yet.
    QApplication::processEvents();
    EXPECT_EQ(paints.total(), 0) << "the figures wait for the processes";
    ASSERT_TRUE(testing::waitFor([&] { return answers == 1; }));
    testing::settle();
    EXPECT_EQ(paints.total(), 1);
    EXPECT_EQ(passes.total(), 1) << "the figures and the processes in one pass";

    // A read slower than the figures may wait for leaves them shown before it answers.
    sample(0.6, std::chrono::milliseconds(PopoverContent::answerAwaitedMs * 4));
    // The read takes four times answerAwaitedMs and this wait gives up after three, so a paint
    // seen here came before the answer. The answer count, still 1, confirms it, and the second
    // answer is then awaited with ample time.
    EXPECT_TRUE(testing::waitFor([&] { return paints.total() == 1; }, PopoverContent::answerAwaitedMs * 3));
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(testing::waitFor([&] { return answers == 2; }, 5000));
}

TEST(PopoverContent, ButtonsSitAtBothEndsAndRunTheirActions) {
    int settings = 0;
    int quits = 0;
    // The two handlers count separately, and quit is clicked twice, so swapped actions would give
    // 2 and 1 instead of 1 and 2.
    PopoverContent content(richState(), Theme::dark(), {[&] { ++settings; }, [&] { ++quits; }, {}, {}});
    testing::renderAt(content);
    const auto buttons = content.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "設定…");
    EXPECT_EQ(buttons[1]->text(), "終了");
    EXPECT_EQ(buttons[0]->x(), 16);
    // QRect::right() is the last column inside the rectangle, one less than left plus width: 340 -
    // 16 - 1 = 323.
    EXPECT_EQ(buttons[1]->geometry().right(), 340 - 16 - 1);
    buttons[0]->click();
    buttons[1]->click();
    buttons[1]->click();
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 2);
}

// Tab goes between the two buttons and nowhere that shows nothing.
TEST(PopoverContent, TabVisitsTheButtonsAndEachShowsItsFocus) {
    PopoverContent content(richState(), Theme::light(), {});
    testing::renderAt(content);
    // The content has to be visible before the walk, since a hidden widget can't hold the keyboard
    // focus.
    content.show();
    std::vector<std::string> visited;
    for (QWidget* stop : testing::tabStops(content)) {
        visited.push_back(stop->objectName().toStdString() + " " + stop->metaObject()->className());
        EXPECT_TRUE(testing::showsFocus(content, *stop)) << visited.back();
    }
    // The whole list is compared, so an extra stop, a lost one or a changed order fails, and the
    // object names are part of what is checked.
    EXPECT_EQ(visited, (std::vector<std::string>{"settingsButton QPushButton", "quitButton QPushButton"}));
}

}  // namespace
}  // namespace kelvora
