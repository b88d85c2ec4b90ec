/*
 * Checks that /proc/stat and /proc/meminfo are turned into the processor ticks and page counts of
 * a Mach host. Each test writes the text files, asks the host for its figures and works the
 * expected numbers out by hand. Text that is missing or malformed must give no result rather than
 * a partly filled one.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/linux/linux_machine.h"
#include "support/sysroot_tree.h"

namespace kelvora::platform {
namespace {

using testing::SysrootTree;

class LinuxMachHostTest : public ::testing::Test {
protected:
    std::shared_ptr<MachHost> host() { return linux_machine::makeMachHost(tree.sysroot()); }
    SysrootTree tree;
};

TEST_F(LinuxMachHostTest, TicksMapTheLinuxColumnsOntoTheFourCounters) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    tree.write("/proc/stat",
               "cpu  11 22 33 44 55 66 77 88 99 11\n"
               "cpu0 10 2 30 400 5 6 7 8 9 1\n"
               "cpu1 4294967306 0 4294967295 4294967296 1 1 1 0 0 0\n"
               "intr 12345 0 1 2\nctxt 99\nbtime 1766380000\n");
    auto load = host()->processorLoadInfo();
    ASSERT_TRUE(load);
    // The first row, "cpu" without a number, is the sum over all processors and must not be
    // counted as one.
    ASSERT_EQ(load->size(), 2u);
    // user; system + irq + softirq + steal; idle + iowait; nice (guest time is already in user and nice)
    EXPECT_EQ((*load)[0].ticks, (std::array<uint32_t, 4>{10, 51, 405, 2}));
    // each cut to 32 bits: the reader's modulo arithmetic covers the wrap
    EXPECT_EQ((*load)[1].ticks, (std::array<uint32_t, 4>{10, 1, 1, 0}));
}

TEST_F(LinuxMachHostTest, OlderFourColumnLinesAreRead) {
    tree.write("/proc/stat", "cpu  1 2 3 4\ncpu0 1 2 3 4\n");
    auto load = host()->processorLoadInfo();
    ASSERT_TRUE(load);
    // Columns that are not there add nothing: system is 3 alone and idle 4 alone.
    EXPECT_EQ((*load)[0].ticks, (std::array<uint32_t, 4>{1, 3, 4, 2}));
}

TEST_F(LinuxMachHostTest, UnreadableOrMalformedStatGivesNoTicks) {
    auto h = host();
    EXPECT_FALSE(h->processorLoadInfo());
    // One bad processor row voids the whole result, and so does a file with just the summary row.
    for (const char* text :
         {"", "cpu  1 2 3 4\n", "intr 1 2\n", "cpu  1 2 3 4\ncpu0 1 2 3\n", "cpu  1 2 3 4\ncpu0 1 2 x 4\n",
          "cpu  1 2 3 4\ncpu0 1 2 -3 4\n", "cpu  1 2 3 4\ncpuX 1 2 3 4\n", "cpu  1 2 3 4\ncpu-1 1 2 3 4\n"}) {
        tree.write("/proc/stat", text);
        EXPECT_FALSE(h->processorLoadInfo()) << text;
    }
}

TEST_F(LinuxMachHostTest, MemoryServedSoThatUsedIsTotalLessAvailable) {
    tree.write("/proc/meminfo",
               "MemTotal:       16075240 kB\nMemFree:         2345672 kB\nMemAvailable:    9876544 kB\n"
               "Buffers:          412340 kB\nCached:          7000000 kB\nSwapTotal:       0 kB\n");
    auto h = host();
    EXPECT_EQ(h->pageSize(), static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)));
    auto vm = h->vmStatistics64();
    ASSERT_TRUE(vm);
    // The four counts are combined as a reader would do it. Here 6198696 kB are in use, which is
    // 1549674 pages of 4096 bytes.
    const uint64_t used = vm->wire_count + vm->internal_page_count - vm->purgeable_count + vm->compressor_page_count;
    EXPECT_EQ(used * h->pageSize(), (16075240ull - 9876544) * 1024);
    EXPECT_EQ(h->physicalMemory(), 16075240ull * 1024);
}

TEST_F(LinuxMachHostTest, MemoryWithoutItsFiguresIsAbsent) {
    auto h = host();
    EXPECT_FALSE(h->vmStatistics64());
    EXPECT_EQ(h->physicalMemory(), 0u);
    // In turn: no available figure, one that is not a number, and a unit other than kB.
    for (const char* text : {"MemTotal:       16075240 kB\n", "MemTotal: 100 kB\nMemAvailable: many kB\n",
                             "MemTotal: 100 MB\nMemAvailable: 50 kB\n"}) {
        tree.write("/proc/meminfo", text);
        EXPECT_FALSE(h->vmStatistics64()) << text;
    }
    tree.write("/proc/meminfo", "MemTotal: 100 kB\nMemAvailable: 150 kB\n");  // more available than there is
    // 100 - 150 would wrap to a huge unsigned number, so the used memory stops at zero.
    EXPECT_EQ(h->vmStatistics64()->wire_count, 0u);
}

}  // namespace
}  // namespace kelvora::platform
