/*
 * Follows samples into the kept history: figures are averaged over a minute, finished minutes are
 * written to a database, old rows are rolled up, and the kept rows come back as chart points. The
 * averaging and the rollup times are tested alone, the rest through a whole store. There the clock
 * is virtual but writing runs on a real thread, so the tests advance the clock first and then wait
 * for the rows. The fake database's record is shared and guarded by a mutex.
 */
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "store/app_settings.h"
#include "store/history_recorder.h"
#include "store/minute_means.h"
#include "store/system_store.h"
#include "support/fake_link_feed.h"
#include "support/fake_machine.h"
#include "support/store_settings.h"
#include "support/virtual_scheduler.h"
#include "support/wait_for.h"

namespace kelvora {
namespace {

using namespace std::chrono;
using platform::HistoryRow;

MacSnapshot sampleAt(int64_t second, std::optional<double> cpu, std::optional<double> temperature = std::nullopt) {
    MacSnapshot s;
    s.date = TimePoint(seconds(second));
    s.cpuUsage = cpu;
    if (temperature) {
        s.temperatures.emplace();
        s.temperatures->cpuAverage = temperature;
    }
    return s;
}

TEST(MinuteMeans, EachFigureIsTheMeanOfTheSamplesThatHaveIt) {
    // 125 seconds fall in the minute that starts at 120. Each figure has its own count: cpu is
    // (0.2 + 0.4) / 2 = 0.3 over two of the four samples, temperature (50 + 54) / 2 = 52, and
    // memory the share 1 / 4.
    MinuteMeans minute(MinuteMeans::minuteOf(TimePoint(seconds(125))));
    EXPECT_EQ(minute.minute(), 120);
    minute.add(sampleAt(121, 0.2, 50));
    minute.add(sampleAt(126, std::nullopt, 54));
    minute.add(sampleAt(131, 0.4));
    MacSnapshot memory = sampleAt(136, std::nullopt);
    memory.memoryUsed = 1;
    memory.memoryTotal = 4;
    memory.diskFree = 1000;
    minute.add(memory);
    const HistoryRow row = minute.row();
    EXPECT_EQ(row.time, 120);
    EXPECT_DOUBLE_EQ(*row.cpu, 0.3);
    EXPECT_DOUBLE_EQ(*row.cpuTemperature, 52);
    EXPECT_DOUBLE_EQ(*row.memory, 0.25);
    EXPECT_DOUBLE_EQ(*row.diskFree, 1000);
    // Never sampled: absent, not zero.
    EXPECT_FALSE(row.gpu);
    EXPECT_FALSE(row.gpuTemperature);
    EXPECT_FALSE(row.power);
    EXPECT_FALSE(row.networkDown);
    EXPECT_FALSE(row.networkUp);
}

TEST(HistoryRetention, RollsUpOnceAnHourKeepingEightDaysOfMinutesAndFourHundredDaysOfHours) {
    HistoryRetention retention;
    const int64_t hour = int64_t{1'000} * 3600;
    // The first minute seen in an hour gives the limits, counted back from the start of that hour
    // and not from the minute itself: the 60 is missing from both. Minutes 2 and 59 of the same
    // hour give nothing; 3600 opens the next.
    const auto first = retention.afterMinute(hour + 60);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->minutesBefore, hour - int64_t{8} * 86400);
    EXPECT_EQ(first->hoursBefore, hour - int64_t{400} * 86400);
    EXPECT_FALSE(retention.afterMinute(hour + 120));
    EXPECT_FALSE(retention.afterMinute(hour + 3540));
    const auto next = retention.afterMinute(hour + 3600);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->minutesBefore, hour + 3600 - int64_t{8} * 86400);
}

// Keeps what the recorder hands it, from the writer's thread.
struct FakeHistoryDatabase final : platform::HistoryDatabase {
    // Kept apart from the database, so the test can still read it after the store and its database
    // are gone.
    struct Calls {
        std::mutex mutex;
        std::vector<HistoryRow> minutes;
        std::vector<std::pair<int64_t, int64_t>> rollUps;
    };
    explicit FakeHistoryDatabase(std::shared_ptr<Calls> calls) : calls(std::move(calls)) {}

    bool writeMinute(const HistoryRow& row) override {
        std::lock_guard lock(calls->mutex);
        calls->minutes.push_back(row);
        return true;
    }
    bool rollUp(int64_t minutesBefore, int64_t hoursBefore) override {
        std::lock_guard lock(calls->mutex);
        calls->rollUps.emplace_back(minutesBefore, hoursBefore);
        return true;
    }
    std::vector<HistoryRow> rowsSince(int64_t since) override {
        std::lock_guard lock(calls->mutex);
        std::vector<HistoryRow> rows;
        for (const HistoryRow& row : calls->minutes)
            if (row.time >= since) rows.push_back(row);
        return rows;
    }

    std::shared_ptr<Calls> calls;
};

// A store on two CPUs each 30 % busy, in virtual time, keeping its history in a fake database.
struct HistoryRecorderTest : ::testing::Test {
    HistoryRecorderTest() {
        fake.host->nextLoad = [this]() -> std::optional<std::vector<platform::CPUTicks>> {
            // Tick counts only grow, and usage is the difference between two readings: each adds
            // 30 ticks to the first field and 70 to the third, so the busy share comes out at 30
            // %.
            ticks += 100;
            platform::CPUTicks cpu{{ticks * 3 / 10, 0, ticks - ticks * 3 / 10, 0}};
            return std::vector{cpu, cpu};
        };
        // Lets real work catch up with the virtual clock: no sample may still be in flight. With
        // no current store there is nothing to wait for.
        scheduler.settle = [this] {
            testing::waitFor([this] { return !current || current->samplesInFlight() == 0; });
            testing::settle();
        };
    }
    std::unique_ptr<SystemStore> makeStore(HistoryRecorder::DatabaseOpener open) {
        platform::Machine machine = fake.machine();
        // Samples take their dates from the virtual clock, or they would not spread over the
        // minutes the tests advance.
        machine.now = [this] { return scheduler.now(); };
        auto store = std::make_unique<SystemStore>(testing::makeSettings(preferences),
                                                   std::make_unique<Collector>(machine), link, scheduler);
        store->keepHistory(std::make_unique<HistoryRecorder>(std::move(open)));
        current = store.get();
        return store;
    }

    testing::FakeMachine fake;
    testing::VirtualScheduler scheduler;
    testing::StoreSettingsBackend preferences;
    testing::FakeLinkFeed link;
    // Not owned; settle reads it, so it is cleared before a store is destroyed early.
    SystemStore* current = nullptr;
    uint32_t ticks = 0;
    std::shared_ptr<FakeHistoryDatabase::Calls> calls = std::make_shared<FakeHistoryDatabase::Calls>();
    HistoryRecorder::DatabaseOpener opener() {
        return [calls = calls] { return std::make_unique<FakeHistoryDatabase>(calls); };
    }
    size_t minutesWritten() {
        std::lock_guard lock(calls->mutex);
        return calls->minutes.size();
    }
};

TEST_F(HistoryRecorderTest, TheStoreWritesEachFinishedMinuteOnceAndTheCurrentOneNotYet) {
    auto store = makeStore(opener());
    store->start();
    scheduler.advance(minutes(5) + seconds(30));
    // After five and a half minutes the last one is unfinished. The wait ends at five rows;
    // destroying the store then lets the queue run out, so the exact count below would show a row
    // too many.
    ASSERT_TRUE(testing::waitFor([&] { return minutesWritten() >= 5; }));
    current = nullptr;
    store.reset();  // the writer's queue runs out
    std::lock_guard lock(calls->mutex);
    ASSERT_EQ(calls->minutes.size(), 5u);
    for (size_t i = 0; i < calls->minutes.size(); ++i) {
        const HistoryRow& row = calls->minutes[i];
        if (i > 0) {
            EXPECT_EQ(row.time, calls->minutes[i - 1].time + 60);
        }
        EXPECT_EQ(row.time % 60, 0);
        ASSERT_TRUE(row.cpu) << i;
        EXPECT_NEAR(*row.cpu, 0.30, 0.001) << i;
    }
    // The first minute written rolls up once; the others fall in the same hour or the next one.
    EXPECT_GE(calls->rollUps.size(), 1u);
    EXPECT_LE(calls->rollUps.size(), 2u);
}

TEST_F(HistoryRecorderTest, KeptHistoryComesBackOnTheMainThreadAsChartPoints) {
    auto store = makeStore(opener());
    store->start();
    scheduler.advance(minutes(3) + seconds(10));
    ASSERT_TRUE(testing::waitFor([&] { return minutesWritten() >= 3; }));
    // An empty optional means the callback has not run yet, unlike an empty list, which is an
    // answer.
    std::optional<std::vector<HistoryPoint>> points;
    store->readKeptHistory(scheduler.now() - hours(1),
                           [&](std::vector<HistoryPoint> kept) { points = std::move(kept); });
    ASSERT_TRUE(testing::waitFor([&] { return points.has_value(); }));
    ASSERT_EQ(points->size(), 3u);
    EXPECT_NEAR(points->front().cpu, 0.30, 0.001);
}

TEST_F(HistoryRecorderTest, WithoutADatabaseTheStoreRunsOnAndReadsGiveNothing) {
    // An opener that gives null leaves the recorder with no database; the read must still answer,
    // with an empty list.
    auto store = makeStore([] { return nullptr; });
    store->start();
    store->setPopoverOpen(true);
    scheduler.advance(minutes(2) + seconds(10));
    EXPECT_GT(store->history().size(), 20u);  // the ten minutes in memory go on
    std::optional<std::vector<HistoryPoint>> points;
    store->readKeptHistory(scheduler.now() - hours(1),
                           [&](std::vector<HistoryPoint> kept) { points = std::move(kept); });
    ASSERT_TRUE(testing::waitFor([&] { return points.has_value(); }));
    EXPECT_TRUE(points->empty());
}

}  // namespace
}  // namespace kelvora
