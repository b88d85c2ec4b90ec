/*
 * Checks how page statistics, the pressure level and the swap record are put together into one
 * memory reading. The fixture sets up a machine with known page counts and 24 GiB of memory, and
 * the tests then change or remove one source at a time. The page statistics are essential: without
 * them there is no reading. Pressure and swap are optional, and losing one leaves the rest intact.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "readers/memory_reader.h"
#include "support/fake_machine.h"

namespace kelvora {
namespace {

class MemoryReaderTest : public ::testing::Test {
protected:
    MemoryReaderTest() {
        fake.host->vm = platform::VMStatistics64{1000, 5000, 200, 300};
        fake.host->memoryBytes = 24ull << 30;
    }
    void swap(uint64_t total, uint64_t avail, uint64_t used) {
        // The record has 32 bytes with total at offset 0, available at 8 and used at 16, in the
        // machine's own byte order. The last 8 bytes stay zero.
        std::vector<uint8_t> record(32, 0);
        std::memcpy(record.data(), &total, 8);
        std::memcpy(record.data() + 8, &avail, 8);
        std::memcpy(record.data() + 16, &used, 8);
        fake.counters->values["vm.swapusage"] = record;
    }
    std::optional<MemoryReading> read() { return readMemory(*fake.counters, *fake.host); }

    testing::FakeMachine fake;
};

TEST_F(MemoryReaderTest, UsedIsWiredPlusInternalLessPurgeablePlusCompressed) {
    auto m = read();
    ASSERT_TRUE(m);
    // 1000 + (5000 - 200) + 300 = 6100 pages of 16384 bytes.
    EXPECT_EQ(m->used, 6100ull * 16384);
    EXPECT_EQ(m->total, 24ull << 30);
}

TEST_F(MemoryReaderTest, FailedStatisticsGiveNoFigureAtAll) {
    fake.host->vm.reset();
    // Pressure and swap are readable here, so the empty result is due to the statistics alone.
    fake.counters->setInt32("kern.memorystatus_vm_pressure_level", 1);
    swap(100, 50, 50);
    EXPECT_FALSE(read());
}

TEST_F(MemoryReaderTest, MorePurgeableThanInternalPagesCountsNone) {
    // 100 - 200 would wrap around in unsigned arithmetic. The difference counts as 0 instead,
    // leaving 1000 + 300 pages.
    fake.host->vm = platform::VMStatistics64{1000, 100, 200, 300};
    auto m = read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->used, 1300ull * 16384);
}

TEST_F(MemoryReaderTest, PressureLevels) {
    // The known levels are 1, 2 and 4. A value in between, such as 3, is not rounded to a
    // neighbour but gives no pressure.
    const std::vector<std::pair<int32_t, std::optional<MemoryPressure>>> cases = {{1, MemoryPressure::normal},
                                                                                  {2, MemoryPressure::warning},
                                                                                  {4, MemoryPressure::critical},
                                                                                  {3, std::nullopt},
                                                                                  {0, std::nullopt},
                                                                                  {-1, std::nullopt}};
    for (const auto& [level, pressure] : cases) {
        fake.counters->setInt32("kern.memorystatus_vm_pressure_level", level);
        EXPECT_EQ(read()->pressure, pressure) << level;
    }
    // The level is accepted as a 64-bit integer as well as a 32-bit one.
    fake.counters->setInt64("kern.memorystatus_vm_pressure_level", 4);
    EXPECT_EQ(read()->pressure, MemoryPressure::critical);
    fake.counters->values.erase("kern.memorystatus_vm_pressure_level");
    auto m = read();
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->pressure);
}

TEST_F(MemoryReaderTest, SwapIsTheUsedFieldOfTheRecord) {
    swap(8ull << 30, 6ull << 30, 2ull << 30);
    EXPECT_EQ(read()->swap, 2ull << 30);
    fake.counters->values.erase("vm.swapusage");
    auto m = read();
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->swap);
    EXPECT_EQ(m->used, 6100ull * 16384);  // only swap is lost
}

}  // namespace
}  // namespace kelvora
