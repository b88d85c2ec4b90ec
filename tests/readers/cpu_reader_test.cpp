/*
 * Checks how CPUReader turns cumulative tick counters into usage between two calls, per CPU, in
 * total and per cluster. A fake host plays back a list of counter readings, one for each sample()
 * call, and fake counters describe the performance levels. The first call merely stores a
 * baseline, so a test needs at least two calls to get figures. Cluster figures also need level
 * counts that add up to the number of CPUs; without them the other figures are still given.
 */
#include <gtest/gtest.h>

#include "readers/cpu_reader.h"
#include "support/fake_machine.h"

namespace kelvora {
namespace {

using platform::CPUTicks;

// The order is user, system, idle, nice. Idle comes third, and the other three count as busy.
CPUTicks ticks(uint32_t user, uint32_t system, uint32_t idle, uint32_t nice) {
    return CPUTicks{{user, system, idle, nice}};
}

class CPUReaderTest : public ::testing::Test {
protected:
    void levels(std::vector<std::pair<std::string, int64_t>> levels) {
        // The number of levels is written along with a name and a CPU count per level, indexed
        // from 0. An empty list therefore sets the count to 0.
        fake.counters->setInt32("hw.nperflevels", static_cast<int32_t>(levels.size()));
        for (size_t i = 0; i < levels.size(); ++i) {
            const std::string prefix = "hw.perflevel" + std::to_string(i);
            fake.counters->setString(prefix + ".name", levels[i].first);
            fake.counters->setInt64(prefix + ".logicalcpu", levels[i].second);
        }
    }
    // n CPUs: a priming call at zero, then one where CPU c was busy for busy[c] of 100 ticks.
    CPUReader::Sample twoCalls(const std::vector<uint32_t>& busy) {
        std::vector<CPUTicks> start(busy.size(), ticks(0, 0, 0, 0)), end;
        // Busy and idle add up to 100 for each CPU, so b is directly its usage in percent and all
        // CPUs weigh the same in the total.
        for (uint32_t b : busy) end.push_back(ticks(b, 0, 100 - b, 0));
        fake.host->loads = {start, end};
        CPUReader reader(*fake.counters, *fake.host);
        reader.sample();
        return reader.sample();
    }

    testing::FakeMachine fake;
};

TEST_F(CPUReaderTest, FirstCallPrimesAndTheSecondGivesFigures) {
    fake.host->loads = {std::vector{ticks(10, 10, 80, 0)}, std::vector{ticks(40, 20, 120, 20)}};
    CPUReader reader(*fake.counters, *fake.host);
    auto first = reader.sample();
    EXPECT_FALSE(first.perCPU);
    EXPECT_EQ(first.total, 0);
    auto second = reader.sample();
    ASSERT_TRUE(second.perCPU);
    // deltas user 30, system 10, idle 40, nice 20: busy 60 of 100
    EXPECT_DOUBLE_EQ((*second.perCPU)[0], 0.6);
    EXPECT_DOUBLE_EQ(second.total, 0.6);
}

TEST_F(CPUReaderTest, WrappedCountersGiveTheirGrowth) {
    // user wraps from 2^32 - 10 to 30 (40 ticks), idle from 2^32 - 5 to 55 (60 ticks)
    fake.host->loads = {std::vector{ticks(4294967286u, 0, 4294967291u, 0)}, std::vector{ticks(30, 0, 55, 0)}};
    CPUReader reader(*fake.counters, *fake.host);
    reader.sample();
    auto s = reader.sample();
    ASSERT_TRUE(s.perCPU);
    EXPECT_DOUBLE_EQ((*s.perCPU)[0], 0.4);
}

TEST_F(CPUReaderTest, TotalIsWeightedByTicksAndAnIdleCPUCountsAsZero) {
    // The busy CPU grew by 100 ticks and the idle one by 300, so the total is 100 / 400 = 0.25;
    // averaging the three per-CPU figures would give a third. The last CPU did not tick at all,
    // and must give 0 rather than 0 / 0.
    fake.host->loads = {std::vector{ticks(0, 0, 0, 0), ticks(0, 0, 0, 0), ticks(7, 7, 7, 7)},
                        std::vector{ticks(100, 0, 0, 0), ticks(0, 0, 300, 0), ticks(7, 7, 7, 7)}};
    CPUReader reader(*fake.counters, *fake.host);
    reader.sample();
    auto s = reader.sample();
    ASSERT_TRUE(s.perCPU);
    EXPECT_EQ(*s.perCPU, (std::vector<double>{1.0, 0.0, 0.0}));
    EXPECT_DOUBLE_EQ(s.total, 0.25);
}

TEST_F(CPUReaderTest, FailedCallKeepsThePreviousCounters) {
    fake.host->loads = {std::vector{ticks(0, 0, 0, 0)}, std::nullopt, std::vector{ticks(50, 0, 50, 0)}};
    CPUReader reader(*fake.counters, *fake.host);
    reader.sample();
    EXPECT_FALSE(reader.sample().perCPU);
    // Measured against the first call, as the failed one stored nothing: 50 busy of 100 ticks.
    auto s = reader.sample();
    ASSERT_TRUE(s.perCPU);
    EXPECT_DOUBLE_EQ(s.total, 0.5);
}

TEST_F(CPUReaderTest, ChangedCPUCountStartsOver) {
    fake.host->loads = {std::vector{ticks(0, 0, 0, 0)}, std::vector{ticks(10, 0, 10, 0), ticks(10, 0, 10, 0)},
                        std::vector{ticks(20, 0, 10, 0), ticks(10, 0, 20, 0)}};
    CPUReader reader(*fake.counters, *fake.host);
    reader.sample();
    // Two CPUs cannot be compared with one, so this call gives no figures but becomes the new
    // baseline. From there CPU 0 gains 10 user ticks and CPU 1 gains 10 idle ticks.
    EXPECT_FALSE(reader.sample().perCPU);
    auto s = reader.sample();
    ASSERT_TRUE(s.perCPU);
    EXPECT_EQ(*s.perCPU, (std::vector<double>{1.0, 0.0}));
}

TEST_F(CPUReaderTest, ClusterWalkGivesTheLastLevelTheFirstCPUs) {
    levels({{"P", 8}, {"E", 2}});
    // E, the last level, takes CPUs 0 and 1: (100 + 50) / 200 = 0.75. P takes the other eight: (4
    // * 10 + 4 * 20) / 800 = 0.15.
    auto s = twoCalls({100, 50, 10, 10, 10, 10, 20, 20, 20, 20});
    ASSERT_TRUE(s.groups);
    ASSERT_EQ(s.groups->size(), 2u);
    EXPECT_EQ((*s.groups)[0].name, "E");
    EXPECT_EQ((*s.groups)[0].count, 2);
    EXPECT_DOUBLE_EQ((*s.groups)[0].usage, 0.75);
    EXPECT_EQ((*s.groups)[1].name, "P");
    EXPECT_EQ((*s.groups)[1].count, 8);
    EXPECT_DOUBLE_EQ((*s.groups)[1].usage, 0.15);
}

TEST_F(CPUReaderTest, LevelsThatCannotBeWalkedGiveNoClustersButStillFigures) {
    // The last two cases add up to 4, the number of CPUs, so comparing the sum alone would accept
    // them: 6 - 2, and INT64_MAX + INT64_MIN + 5.
    const std::vector<std::vector<std::pair<std::string, int64_t>>> cases = {
        {},                                        // no levels
        {{"P", 4}},                                // a single level
        {{"P", 2}, {"E", 1}},                      // counts add up to 3 of 4 CPUs
        {{"P", 6}, {"E", -2}},                     // a negative count, though the sum matches
        {{"P", INT64_MAX}, {"E", INT64_MIN + 5}},  // a sum that would overflow
    };
    for (const auto& c : cases) {
        // A fresh machine, since levels() overwrites just the entries it sets and those of a
        // longer earlier case would stay.
        fake = {};
        levels(c);
        auto s = twoCalls({10, 20, 30, 40});
        EXPECT_FALSE(s.groups) << c.size() << " levels";
        EXPECT_TRUE(s.perCPU);
        EXPECT_DOUBLE_EQ(s.total, 0.25);
    }
}

TEST_F(CPUReaderTest, UnreadableLevelIsSkipped) {
    levels({{"P", 2}, {"M", 1}, {"E", 2}});
    // Without its name the middle level drops out, and the remaining counts, 2 + 2, match the four
    // CPUs. E then covers the two idle CPUs and P the two busy ones.
    fake.counters->values.erase("hw.perflevel1.name");
    auto s = twoCalls({0, 0, 100, 100});
    ASSERT_TRUE(s.groups);
    ASSERT_EQ(s.groups->size(), 2u);
    EXPECT_EQ((*s.groups)[0].name, "E");
    EXPECT_DOUBLE_EQ((*s.groups)[0].usage, 0.0);
    EXPECT_EQ((*s.groups)[1].name, "P");
    EXPECT_DOUBLE_EQ((*s.groups)[1].usage, 1.0);
}

}  // namespace
}  // namespace kelvora
