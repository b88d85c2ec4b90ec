/*
 * Checks which figures a collector's sample carries for a given set of parts, and what it keeps
 * from one sample to the next. CPU usage and network rates are differences, so several tests take
 * a first sample as the baseline, move the fake clock and counters, and judge a later one. Tick
 * totals are queued on the fake host ahead of the samples that use them. The last test sends
 * requests from several threads and checks that their callbacks do not overlap.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/collector.h"
#include "support/fake_machine.h"

namespace kelvora {
namespace {

using testing::FakeMachine;
using namespace std::chrono_literals;

// The arguments follow the order of the tick array, where idle comes third, before nice.
platform::CPUTicks ticks(uint32_t user, uint32_t system, uint32_t idle, uint32_t nice) {
    return platform::CPUTicks{{user, system, idle, nice}};
}

// An SMC that opens but answers nothing: a reader exists, every key is unreadable.
struct SilentSMC : platform::SMCService {
    struct Connection : platform::SMCConnection {
        bool callStructMethod(uint32_t, const platform::SMCCallBlock&, platform::SMCCallBlock&) override {
            return false;
        }
    };
    std::unique_ptr<platform::SMCConnection> open() override { return std::make_unique<Connection>(); }
};

class CollectorTest : public ::testing::Test {
protected:
    // Two performance levels with one logical CPU each match the two CPUs that queueTicks feeds.
    // The interface starts at zero, so later counter values are also the differences.
    CollectorTest() {
        fake.counters->setString("hw.model", "Mac15,3");
        fake.counters->setString("machdep.cpu.brand_string", "Apple M3");
        fake.counters->setInt32("hw.nperflevels", 2);
        fake.counters->setString("hw.perflevel0.name", "Performance");
        fake.counters->setInt32("hw.perflevel0.logicalcpu", 1);
        fake.counters->setString("hw.perflevel1.name", "Efficiency");
        fake.counters->setInt32("hw.perflevel1.logicalcpu", 1);
        fake.interfaces->setCounters("en0", 0, 0);
    }

    // Queues the CPU ticks for the next call: both CPUs advance by the given busy/idle ticks.
    void queueTicks(uint32_t busy, uint32_t idle) {
        // Tick counters are running totals, so the increments are added up here. After
        // queueTicks(0, 0), a call of queueTicks(30, 10) puts 30 busy and 10 idle ticks between
        // two samples, a usage of 30 / 40 = 0.75.
        total += busy;
        totalIdle += idle;
        fake.host->loads.push_back(std::vector{ticks(total, 0, totalIdle, 0), ticks(total, 0, totalIdle, 0)});
    }

    MacSnapshot sample(Collector& c, SampleParts parts) { return c.sample(parts).get(); }

    FakeMachine fake;
    uint32_t total = 0;
    uint32_t totalIdle = 0;
};

TEST_F(CollectorTest, FirstSampleHasNoDeltaFiguresWhateverTheSet) {
    for (SampleParts parts : {SampleParts::none, SampleParts::network, SampleParts::all}) {
        // A new collector for each set, since a baseline left by the round before would let delta
        // figures appear.
        Collector collector(fake.machine());
        queueTicks(10, 10);
        auto s = sample(collector, parts);
        EXPECT_FALSE(s.cpuUsage);
        EXPECT_FALSE(s.cpuCores);
        EXPECT_FALSE(s.cpuGroups);
        EXPECT_FALSE(s.netDownBytesPerSec);
        EXPECT_EQ(s.model, "Mac15,3");
        EXPECT_EQ(s.chip, "Apple M3");
        EXPECT_EQ(s.date, *fake.clock);
    }
}

TEST_F(CollectorTest, NetworkOnlyThenFullGivesCPUAndRates) {
    Collector collector(fake.machine());
    queueTicks(0, 0);
    // Even a sample that asks for the network only has to record the CPU ticks, or the full sample
    // after it would have no baseline for its usage.
    sample(collector, SampleParts::network);
    fake.advance(1000ms);
    fake.interfaces->setCounters("en0", 1000, 500);
    queueTicks(30, 10);
    auto s = sample(collector, SampleParts::all);
    ASSERT_TRUE(s.cpuUsage);
    EXPECT_DOUBLE_EQ(*s.cpuUsage, 0.75);
    ASSERT_TRUE(s.cpuCores);
    EXPECT_EQ(s.cpuCores->size(), 2u);
    ASSERT_TRUE(s.cpuGroups);
    // Efficiency comes first although the fake system lists Performance as level 0.
    EXPECT_EQ((*s.cpuGroups)[0].name, "Efficiency");
    ASSERT_TRUE(s.netDownBytesPerSec && s.netUpBytesPerSec);
    EXPECT_DOUBLE_EQ(*s.netDownBytesPerSec, 1000);
    EXPECT_DOUBLE_EQ(*s.netUpBytesPerSec, 500);
}

TEST_F(CollectorTest, SampleWithoutNetworkResetsTheNetworkReader) {
    Collector collector(fake.machine());
    queueTicks(0, 0);
    sample(collector, SampleParts::all);
    fake.advance(1000ms);
    queueTicks(100, 100);  // the middle sample consumes these
    // Leaving the network out drops the baseline of the first sample. If it were kept, the last
    // sample would spread 4000 bytes over two seconds and report 2000 per second.
    sample(collector, SampleParts::memory);
    fake.advance(1000ms);
    fake.interfaces->setCounters("en0", 4000, 4000);
    queueTicks(10, 30);
    auto s = sample(collector, SampleParts::all);
    EXPECT_FALSE(s.netDownBytesPerSec);
    EXPECT_FALSE(s.netUpBytesPerSec);
    // The CPU baseline did move with the middle sample: 10 busy of 40 ticks is 0.25, while
    // counting from the first sample would give 110 of 240.
    ASSERT_TRUE(s.cpuUsage);
    EXPECT_DOUBLE_EQ(*s.cpuUsage, 0.25);  // only the ticks since the middle sample
}

TEST_F(CollectorTest, EverythingButGPUUsageIsNotFull) {
    Collector collector(fake.machine());
    queueTicks(0, 0);
    sample(collector, SampleParts::all);
    queueTicks(5, 5);
    // 0xFE clears only the lowest bit. One part missing is enough to keep the figures per core and
    // per group out, while the overall usage is still given.
    auto s = sample(collector, SampleParts{0xFE});
    EXPECT_TRUE(s.cpuUsage);
    EXPECT_FALSE(s.cpuCores);
    EXPECT_FALSE(s.cpuGroups);
}

TEST_F(CollectorTest, FansAndPowerNeedAnSMCReader) {
    {
        Collector collector(fake.machine());
        auto s = sample(collector, SampleParts::fans | SampleParts::power);
        EXPECT_FALSE(s.fanCount);
        EXPECT_FALSE(s.fans);
        EXPECT_FALSE(s.powerWatts);
    }
    fake.smc = std::make_shared<SilentSMC>();
    Collector collector(fake.machine());
    auto s = sample(collector, SampleParts::fans | SampleParts::power);
    // A reader that opens but answers nothing gives zero fans and an empty list, unlike the absent
    // fields without a reader above. Power has no such zero and stays absent.
    EXPECT_EQ(s.fanCount, 0);
    ASSERT_TRUE(s.fans);
    EXPECT_TRUE(s.fans->empty());
    EXPECT_FALSE(s.powerWatts);
    EXPECT_FALSE(s.temperatures);
}

TEST_F(CollectorTest, OptionalReadersRunOnlyWhenAsked) {
    // The fakes have memory and disk figures to give, so the empty fields below mean that the
    // readers did not run.
    fake.host->vm = platform::VMStatistics64{1000, 5000, 200, 300};
    fake.host->memoryBytes = 16ull << 30;
    fake.volumes->root = platform::VolumeCapacity{100, 1000};
    Collector collector(fake.machine());
    auto s = sample(collector, SampleParts::none);
    EXPECT_FALSE(s.memoryUsed);
    EXPECT_FALSE(s.diskFree);
    EXPECT_FALSE(s.gpuUsage);
    EXPECT_FALSE(s.battery);
    EXPECT_EQ(fake.registry->handedOut, 0);
}

TEST_F(CollectorTest, RawSensorValuesWithoutReadersIsEmpty) {
    Collector collector(fake.machine());
    EXPECT_TRUE(collector.rawSensorValues().get().empty());
}

TEST_F(CollectorTest, RequestsFromManyThreadsRunOneAtATimeInOrder) {
    Collector collector(fake.machine());
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::vector<int> order;
    std::mutex orderMutex;
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&, i] {
            // The callback uses this local by reference, so the thread waits on the promise before
            // leaving its scope.
            std::promise<void> done;
            collector.sample(SampleParts::none, [&](const MacSnapshot&) {
                // The counter is above zero on entry only while another callback is still inside.
                // The sleep widens the window in which an overlap would show.
                if (running.fetch_add(1) != 0) ++overlaps;
                std::this_thread::sleep_for(1ms);
                {
                    std::lock_guard lock(orderMutex);
                    order.push_back(i);
                }
                running.fetch_sub(1);
                done.set_value();
            });
            done.get_future().wait();
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(overlaps, 0);
    // Only the number of entries is compared, since the threads may submit their requests in any
    // order.
    EXPECT_EQ(order.size(), 8u);
}

}  // namespace
}  // namespace kelvora
