#include <gtest/gtest.h>

#include "core/collector_readers.h"
#include "platform/linux/linux_machine.h"
#include "support/open_counter.h"
#include "support/sysroot_tree.h"

namespace kelvora {
namespace {

using testing::OpenCounter;
using testing::SysrootTree;

std::string meminfo(uint64_t totalKiB) {
    return "MemTotal:       " + std::to_string(totalKiB) +
           " kB\nMemFree:          100000 kB\n"
           "MemAvailable:    1000000 kB\nSwapTotal:       2000000 kB\nSwapFree:        1500000 kB\n";
}

// A recorded machine whose every file a sample reads is watched for opens
// (under a recording each read opens the file anew).
class CollectorReadsTest : public ::testing::Test {
protected:
    CollectorReadsTest() {
        tree.write("/proc/stat",
                   "cpu  40 0 20 340 0 0 0 0\ncpu0 20 0 10 170 0 0 0 0\ncpu1 20 0 10 170 0 0 0 0\n"
                   "intr 1 2 3\n");
        tree.write("/proc/meminfo", meminfo(4000000));
        tree.write("/proc/cpuinfo",
                   "processor\t: 0\nmodel name\t: Test CPU @ 2.00GHz\n\n"
                   "processor\t: 1\nmodel name\t: Test CPU @ 2.00GHz\n");
        tree.write("/proc/pressure/memory", "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
        for (const char* file : {"/proc/stat", "/proc/meminfo", "/proc/cpuinfo"}) opens.watch(tree.path(file));
    }

    int opened(const char* file) { return opens.opens(tree.path(file)); }

    SysrootTree tree;
    OpenCounter opens;
};

TEST_F(CollectorReadsTest, EachFileIsReadOncePerSample) {
    CollectorReaders readers(platform::linux_machine::machineUnder(tree.sysroot()));
    // The brand text is asked for its length, then read: one read of cpuinfo.
    EXPECT_EQ(opened("/proc/cpuinfo"), 1);
    // The first sample shares the construction's read of /proc/stat (for the levels).
    MacSnapshot first = readers.sample(SampleParts::all);
    EXPECT_EQ(first.chip, "Test CPU @ 2.00GHz");
    EXPECT_EQ(opened("/proc/stat"), 1);
    // The memory figures and the swap figure come from one read of meminfo.
    EXPECT_EQ(opened("/proc/meminfo"), 1);
    ASSERT_TRUE(first.swapUsed);

    opens.reset();
    readers.sample(SampleParts::all);
    EXPECT_EQ(opened("/proc/stat"), 1);
    EXPECT_EQ(opened("/proc/meminfo"), 1);
    EXPECT_EQ(opened("/proc/cpuinfo"), 0);  // read at construction only
}

TEST_F(CollectorReadsTest, AFileThatChangedIsReadAgainByTheNextSample) {
    CollectorReaders readers(platform::linux_machine::machineUnder(tree.sysroot()));
    EXPECT_EQ(readers.sample(SampleParts::memory).memoryTotal, 4000000ull * 1024);
    tree.write("/proc/meminfo", meminfo(8000000));
    tree.write("/proc/stat", "cpu  80 0 40 380 0 0 0 0\ncpu0 40 0 20 190 0 0 0 0\ncpu1 40 0 20 190 0 0 0 0\n");
    MacSnapshot next = readers.sample(SampleParts::memory);
    EXPECT_EQ(next.memoryTotal, 8000000ull * 1024);
    ASSERT_TRUE(next.cpuUsage);
    EXPECT_DOUBLE_EQ(*next.cpuUsage, 0.6);  // 30 busy of 50 ticks per CPU since the first sample
    // A failed read is not kept past its sample either.
    tree.remove("/proc/meminfo");
    EXPECT_FALSE(readers.sample(SampleParts::memory).memoryTotal);
    tree.write("/proc/meminfo", meminfo(2000000));
    EXPECT_EQ(readers.sample(SampleParts::memory).memoryTotal, 2000000ull * 1024);
}

TEST_F(CollectorReadsTest, RawSensorValuesReadAfresh) {
    tree.write("/sys/class/hwmon/hwmon0/name", "coretemp\n");
    tree.write("/sys/class/hwmon/hwmon0/temp1_input", "40000\n");
    CollectorReaders readers(platform::linux_machine::machineUnder(tree.sysroot()));
    readers.sample(SampleParts::all);
    tree.write("/sys/class/hwmon/hwmon0/temp1_input", "41000\n");
    EXPECT_EQ(readers.rawSensorValues().at("HID:CPU coretemp temp1"), 41.0);
    tree.write("/sys/class/hwmon/hwmon0/temp1_input", "42000\n");
    ASSERT_TRUE(readers.sample(SampleParts::all).temperatures);
    EXPECT_EQ(readers.rawSensorValues().at("HID:CPU coretemp temp1"), 42.0);
}

}  // namespace
}  // namespace kelvora
