/*
 * Fills a database file with a week of minute rows, opens it through a store and drives the
 * history section by its span buttons. Choosing a span asks the kept-history function for points
 * from a given time on, and the answer comes back through a callback that fills the charts. The
 * fixture tests therefore wait for the points before they look at windows, labels and pixels. A
 * second test holds the callbacks back to answer them out of order, and the last one passes no
 * such function at all.
 */
#include <cmath>
#include <filesystem>

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "platform/history_database.h"
#include "store/history_recorder.h"
#include "support/fake_logger.h"
#include "support/simulated_store.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"
#include "ui/popover/history_section.h"
#include "ui/render_probe.h"

namespace kelvora {
namespace {

using namespace std::chrono;

// Whether some pixel of the column is the chart's green rather than its background.
bool columnHasLine(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        // Green must lead red by more than 60 and blue by more than 40, so with red and blue both
        // at 100 it takes at least 161. A grey or white background never passes.
        if (c.green() > c.red() + 60 && c.green() > c.blue() + 40) return true;
    }
    return false;
}

// isVisibleTo asks whether a label would show if the widget itself were shown, so this works for a
// section that is never put on screen.
std::vector<QString> visibleTexts(const QWidget& widget) {
    std::vector<QString> texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget)) texts.push_back(label->text());
    return texts;
}

// A week of minutes as a test fills them: a working day's load, a night's
// build at full load between one and three, a calm weekend-like day.
struct FilledHistory : ::testing::Test {
    testing::TempFolder temp;
    // Built from temp, which must stay declared above it, since members are initialised in the
    // order of their declaration.
    std::filesystem::path path = temp.path() / "kelvora" / "history.sqlite3";
    TimePoint now = floor<minutes>(system_clock::now());
    testing::SimulatedStore machine{20};
    // Declared last and so destroyed first, while the simulated machine and the temporary folder
    // still exist.
    std::unique_ptr<SystemStore> store;

    // Hours are counted in UTC, and days from 1 January 1970, a Thursday, so remainder 2 is a
    // Saturday. The build at night is tested first and so also runs on that day. The working load
    // swings between 0.30 and 0.60.
    static double cpuAt(TimePoint t) {
        const auto day = floor<days>(t);
        const int hour = int(duration_cast<hours>(t - day).count());
        const int weekday = int((day.time_since_epoch() / days(1)) % 7);
        if (hour >= 1 && hour < 3) return 0.95;
        if (weekday == 2) return 0.08;
        return hour >= 9 && hour < 18 ? 0.45 + 0.15 * std::sin(double(t.time_since_epoch() / minutes(1)) / 40) : 0.1;
    }

    void SetUp() override {
        {
            // The inner block ends this writer's life before the store is given its own way to
            // open the same file.
            auto db = platform::openHistoryDatabase(path, platform::HistoryAccess::write,
                                                    std::make_shared<testing::FakeLogger>());
            ASSERT_TRUE(db);
            // Writes 7 × 1440 = 10080 rows, oldest first, the last one a minute before now.
            for (int i = 7 * 1440; i >= 1; --i) {
                const TimePoint t = now - minutes(i);
                platform::HistoryRow row;
                row.time = duration_cast<seconds>(t.time_since_epoch()).count();
                row.cpu = cpuAt(t);
                // Temperature follows the load: 0.1 gives 43 degrees and 0.95 gives 85.5.
                row.cpuTemperature = 38 + 50 * *row.cpu;
                ASSERT_TRUE(db->writeMinute(row));
            }
        }
        store = machine.make();
        // The recorder gets a function that opens the database, not an open one. It captures a
        // copy of the path, so it doesn't depend on the fixture's member.
        store->keepHistory(std::make_unique<HistoryRecorder>([path = path] {
            return platform::openHistoryDatabase(path, platform::HistoryAccess::write,
                                                 std::make_shared<testing::FakeLogger>());
        }));
    }

    // The returned function holds a pointer to the fixture, so the section must not outlive it.
    HistorySection::KeptHistory kept() {
        return [this](TimePoint since, std::function<void(std::vector<HistoryPoint>)> done) {
            store->readKeptHistory(since, std::move(done));
        };
    }

    // The section with the span chosen by its button, once the kept history has landed.
    void choose(HistorySection& section, const char* button, size_t atLeast) {
        // A failed ASSERT leaves only this function, and the calling test goes on. The wait is
        // needed because the click merely starts the read.
        QPushButton* choice = section.findChild<QPushButton*>(button);
        ASSERT_TRUE(choice);
        choice->click();
        const auto charts = section.findChildren<HistoryChart*>();
        ASSERT_EQ(charts.size(), 2);
        ASSERT_TRUE(testing::waitFor([&] { return charts[0]->points().size() >= atLeast; }))
            << charts[0]->points().size() << " points";
    }

    // The folder may already exist, so the second save of a test works like the first.
    static void save(HistorySection& section, const char* name) {
        const QString folder = QString(KELVORA_BINARY_DIR) + "/tests/screenshots";
        std::filesystem::create_directories(folder.toStdString());
        EXPECT_FALSE(writePng(captureWidget(section, 2), folder + "/" + name));
    }
};

TEST_F(FilledHistory, TheDayAndTheWeekRunOverTheirWholeSpanFromTheKeptFile) {
    HistorySection section({}, TempUnit::celsius, Theme::light(), kept());
    section.setFixedWidth(308);
    testing::renderAt(section);
    const auto charts = section.findChildren<HistoryChart*>();

    // A day has 1440 minutes. One point fewer is accepted because now was rounded down and the
    // click comes later, so the oldest row can fall just outside the span.
    choose(section, "historySpanDay", 1439);
    EXPECT_LE(charts[0]->points().size(), 1441u);
    ASSERT_TRUE(charts[0]->window());
    EXPECT_EQ(charts[0]->window()->end - charts[0]->window()->start, hours(24));
    EXPECT_EQ(charts[1]->window(), charts[0]->window());
    const auto dayTexts = visibleTexts(section);
    EXPECT_NE(std::find(dayTexts.begin(), dayTexts.end(), "直近24時間"), dayTexts.end());
    // Each of the two charts has its own label at either end, hence two of each.
    EXPECT_EQ(std::count(dayTexts.begin(), dayTexts.end(), "24時間前"), 2);
    EXPECT_EQ(std::count(dayTexts.begin(), dayTexts.end(), "今"), 2);
    const QImage day = testing::renderAt(*charts[0]);
    EXPECT_TRUE(columnHasLine(day, 2)) << "the day starts at the left edge";
    EXPECT_TRUE(columnHasLine(day, day.width() - 3)) << "and reaches the right one";
    save(section, "history-24h.png");

    choose(section, "historySpanWeek", 7 * 1440 - 1);
    EXPECT_EQ(charts[0]->window()->end - charts[0]->window()->start, days(7));
    const auto weekTexts = visibleTexts(section);
    EXPECT_EQ(std::count(weekTexts.begin(), weekTexts.end(), "7日前"), 2);
    const QImage week = testing::renderAt(*charts[0]);
    EXPECT_TRUE(columnHasLine(week, 2));
    EXPECT_TRUE(columnHasLine(week, week.width() - 3));
    save(section, "history-7d.png");

    // Back to the ten minutes in memory, with their look: no window, no ends told.
    section.findChild<QPushButton*>("historySpanTenMinutes")->click();
    EXPECT_FALSE(charts[0]->window());
    // The section was built with an empty history, so the ten-minute span has nothing to draw, and
    // points left over from the week would show up here.
    EXPECT_TRUE(charts[0]->points().empty());
    const auto tenTexts = visibleTexts(section);
    EXPECT_NE(std::find(tenTexts.begin(), tenTexts.end(), "直近10分"), tenTexts.end());
    EXPECT_EQ(std::count(tenTexts.begin(), tenTexts.end(), "今"), 0);
}

TEST(HistorySection, AReadForASpanLeftBehindIsNotShown) {
    // Callbacks are collected instead of answered, which lets the test choose the order of the
    // answers.
    std::vector<std::function<void(std::vector<HistoryPoint>)>> reads;
    HistorySection section(
        {}, TempUnit::celsius, Theme::light(),
        [&](TimePoint, std::function<void(std::vector<HistoryPoint>)> done) { reads.push_back(std::move(done)); });
    section.showSpan(HistorySection::Span::day);
    section.showSpan(HistorySection::Span::week);
    ASSERT_EQ(reads.size(), 2u);
    const TimePoint t = system_clock::now();
    // The week, chosen last, is answered first, and the day's answer comes late. Were the late one
    // taken, the chart would hold three points and start at 90 instead of two starting at 50.
    reads[1]({{t - hours(30), 0.5, 50.0}, {t - hours(1), 0.6, 52.0}});
    reads[0]({{t - hours(2), 0.9, 70.0}, {t - hours(1), 0.9, 70.0}, {t, 0.9, 70.0}});
    const auto charts = section.findChildren<HistoryChart*>();
    ASSERT_EQ(charts[0]->points().size(), 2u);
    EXPECT_EQ(charts[0]->points().front().value, 50);
}

TEST(HistorySection, WithoutAKeptHistoryThereIsNoChoiceOfSpan) {
    HistorySection section({}, TempUnit::celsius, Theme::light());
    EXPECT_TRUE(section.findChildren<QPushButton*>().empty());
}

}  // namespace
}  // namespace kelvora
