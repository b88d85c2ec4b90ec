/*
 * Feeds samples at chosen times to MacHistoryBuilder and checks the one-minute points that come
 * out. Samples gather in an open bucket; a sample from another minute closes it into finished,
 * where old, future and surplus points are pruned. payloadHistory returns the finished points plus
 * the open bucket and leaves the builder unchanged. Times are offsets from a base on a whole
 * minute, so multiples of 60 are exact bucket starts.
 */
#include <gtest/gtest.h>

#include "link/wire/mac_history_builder.h"

namespace kelvora {
namespace {

constexpr int64_t base = 1'740'822'060;  // 2025-03-01T09:41:00Z, a whole minute

// Takes fractions of a second, so that a sample can sit just before a minute ends, such as 59.9.
TimePoint at(double secondsAfterBase) {
    return TimePoint{std::chrono::seconds(base)} +
           std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(secondsAfterBase));
}

void addCPU(MacHistoryBuilder& builder, double secondsAfterBase, double cpu) {
    builder.add(at(secondsAfterBase), cpu, std::nullopt, std::nullopt, std::nullopt);
}

TEST(MacHistoryBuilder, NewBuilderIsEmptyAndHasNoPoint) {
    const MacHistoryBuilder builder;
    EXPECT_EQ(builder, MacHistoryBuilder{});
    EXPECT_FALSE(builder.currentPoint());
    EXPECT_TRUE(builder.payloadHistory(at(0)).empty());
}

// Each mean divides by the values present, not by the samples: cpu is (0.2 + 0.4) / 2 = 0.3,
// cpuTemp (50 + 60) / 2 = 55 and memory (0.5 + 0.7) / 2 = 0.6, though three samples came in.
TEST(MacHistoryBuilder, MeansIgnoreAbsentValuesAndCloseOnTheNextMinute) {
    MacHistoryBuilder builder;
    builder.add(at(1), 0.2, 50.0, std::nullopt, 0.5);
    builder.add(at(20), 0.4, std::nullopt, std::nullopt, std::nullopt);
    builder.add(at(59.9), std::nullopt, 60.0, std::nullopt, 0.7);
    EXPECT_TRUE(builder.finished.empty());
    // Even a sample without values closes the old minute and opens the next.
    builder.add(at(60), std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    ASSERT_EQ(builder.finished.size(), 1u);
    const auto& point = builder.finished[0];
    EXPECT_EQ(point.t, at(0));
    EXPECT_EQ(point.cpu, 0.3f);
    EXPECT_EQ(point.cpuTemp, 55.0f);
    EXPECT_EQ(point.memory, 0.6f);
    EXPECT_FALSE(point.swapGB);
    EXPECT_EQ(builder.bucketStart, at(60));
}

TEST(MacHistoryBuilder, BucketOfEmptySamplesNeverBecomesAPoint) {
    MacHistoryBuilder builder;
    builder.add(at(5), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    builder.add(at(6), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(builder.bucketStart, at(0));
    EXPECT_FALSE(builder.currentPoint());
    builder.add(at(65), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(builder.finished.empty());
    EXPECT_TRUE(builder.payloadHistory(at(65)).empty());
}

// A GB is 1024³ bytes here: 3,221,225,472 bytes are 3.0 and 1,073,741,824 are 1.0. The smaller
// value comes last, so keeping the latest one or a mean would fail.
TEST(MacHistoryBuilder, SwapKeepsTheLargestValueInGB) {
    MacHistoryBuilder builder;
    builder.add(at(1), std::nullopt, std::nullopt, 3'221'225'472ull, std::nullopt);
    builder.add(at(2), std::nullopt, std::nullopt, 1'073'741'824ull, std::nullopt);
    EXPECT_EQ(builder.currentPoint()->swapGB, 3.0f);

    // Zero swap is a measured value, unlike an absent one, and is enough to make a point.
    MacHistoryBuilder zero;
    zero.add(at(1), std::nullopt, std::nullopt, 0ull, std::nullopt);
    ASSERT_TRUE(zero.currentPoint());
    EXPECT_EQ(zero.currentPoint()->swapGB, 0.0f);
}

// Rounding toward zero would put second -30 into the minute starting at 0; rounding down gives
// -60.
TEST(MacHistoryBuilder, MinutesBeforeNineteenSeventyRoundDown) {
    MacHistoryBuilder builder;
    builder.add(TimePoint{std::chrono::seconds(-30)}, 0.5, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(builder.bucketStart, TimePoint{std::chrono::seconds(-60)});
}

TEST(MacHistoryBuilder, AfterHundredTwentyOneMinutesKeepsTheNewestHundredTwenty) {
    MacHistoryBuilder builder;
    // Feeds 122 samples, minutes 0 to 121. The last stays open, and of the 121 closed minutes,
    // minute 0 is pruned.
    for (int minute = 0; minute <= 121; ++minute) addCPU(builder, minute * 60.0, 0.01 * minute);
    const TimePoint newest = at(121 * 60.0);
    ASSERT_EQ(builder.finished.size(), 120u);
    for (size_t i = 0; i < builder.finished.size(); ++i) {
        // The window reaches back 7200 s inclusive: from minute 121 that is minute 1, the oldest
        // point left.
        EXPECT_GE(builder.finished[i].t, newest - std::chrono::seconds(7200));
        if (i > 0) {
            EXPECT_LT(builder.finished[i - 1].t, builder.finished[i].t);
        }
    }
    EXPECT_EQ(builder.finished.back().t, at(120 * 60));
    // Finished minutes 1..120 plus the open minute 121, pruned to the newest 120.
    const auto history = builder.payloadHistory(newest);
    ASSERT_EQ(history.size(), 120u);
    EXPECT_EQ(history.front().t, at(2 * 60));
    EXPECT_EQ(history.back().t, at(121 * 60));
}

TEST(MacHistoryBuilder, ClockJumpingBackAnHourDropsThePointsNowInTheFuture) {
    MacHistoryBuilder builder;
    // Minutes 60 to 69; the last is still open, which leaves nine finished.
    for (int minute = 0; minute < 10; ++minute) addCPU(builder, 3600 + minute * 60.0, 0.5);
    ASSERT_EQ(builder.finished.size(), 9u);

    // The offset works out to 570 s, so the bucket starts at 540 s. Points more than 60 s ahead,
    // past 630 s, are dropped, and the oldest here is at 3600 s.
    addCPU(builder, 3600 + 9 * 60.0 - 3600 + 30, 0.25);  // an hour earlier than the open bucket
    EXPECT_EQ(builder.bucketStart, at(9 * 60));
    // The closed bucket (minute 69) and every finished point lie more than 60 s ahead.
    EXPECT_TRUE(builder.finished.empty());
    ASSERT_TRUE(builder.currentPoint());
    EXPECT_EQ(builder.currentPoint()->cpu, 0.25f);
}

TEST(MacHistoryBuilder, PayloadHistoryAddsTheOpenBucketWithoutClosingIt) {
    MacHistoryBuilder builder;
    addCPU(builder, 10, 0.1);
    addCPU(builder, 70, 0.2);
    const MacHistoryBuilder before = builder;

    const auto first = builder.payloadHistory(at(70));
    const auto second = builder.payloadHistory(at(70));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[1].t, at(60));
    EXPECT_EQ(first[1].cpu, 0.2f);
    EXPECT_EQ(builder, before);

    // Second 80 still belongs to the bucket opened at 60, so the mean becomes (0.2 + 0.4) / 2; had
    // payloadHistory closed that bucket, finished would hold more than one point.
    addCPU(builder, 80, 0.4);
    EXPECT_EQ(builder.finished.size(), 1u);
    EXPECT_FLOAT_EQ(*builder.currentPoint()->cpu, 0.3f);
}

// With now at 7200 the window runs from 0 to 7260, both ends kept; -60, -1 and 7261 fall outside.
TEST(MacHistoryBuilder, PruneBoundsAreInclusiveAndTheResultIsSorted) {
    const TimePoint now = at(7200);
    auto point = [](double s) { return MacHistoryPoint{at(s), 0.5f, {}, {}, {}}; };
    const auto kept =
        MacHistoryBuilder::prune({point(7260), point(-60), point(0), point(7261), point(3600), point(-1)}, now);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].t, at(0));
    EXPECT_EQ(kept[1].t, at(3600));
    EXPECT_EQ(kept[2].t, at(7260));

    // The window holds 122 whole minutes; only the newest 120 remain.
    std::vector<MacHistoryPoint> full;
    // Passed newest first, so the cap has to pick by time and not by position: minutes 0 and 1 go,
    // which puts the front at 120 s.
    for (int minute = 121; minute >= 0; --minute) full.push_back(point(minute * 60.0));
    const auto capped = MacHistoryBuilder::prune(full, at(7200));
    ASSERT_EQ(capped.size(), 120u);
    EXPECT_EQ(capped.front().t, at(120));
    EXPECT_EQ(capped.back().t, at(7260));
}

}  // namespace
}  // namespace kelvora
