/*
 * Checks that the counters made by makeSystemCounters answer sysctl-style names from Linux files
 * in a temporary tree. A test writes the proc and sys files it needs, then asks for a name; the
 * fixture's helpers turn the returned bytes into text, a number or a list of core levels. A
 * refused name, or bytes of the wrong shape, comes back as an empty optional. Files are often
 * rewritten within a test, and the next answer has to follow the new contents.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/linux/linux_machine.h"
#include "support/sysroot_tree.h"

namespace kelvora::platform {
namespace {

using testing::SysrootTree;

// The summary line comes first, then CPUs numbered from 0 without a gap. The intr and ctxt lines
// make sure that lines which are not CPUs are not counted: procStat(2) has five lines but stands
// for two CPUs.
std::string procStat(int cpus) {
    std::string text = "cpu  1 2 3 4 5 6 7 8 0 0\n";
    for (int i = 0; i < cpus; ++i) text += "cpu" + std::to_string(i) + " 1 2 3 4 5 6 7 8 0 0\n";
    return text + "intr 1 2 3\nctxt 5\n";
}

class LinuxSystemCountersTest : public ::testing::Test {
protected:
    // A new object over the same tree on every call, so nothing remembered by an earlier one can
    // reach the next answer. Tests that keep one object across rewrites call this once and hold
    // the result.
    std::shared_ptr<SystemCounters> counters() { return linux_machine::makeSystemCounters(tree.sysroot()); }

    static std::optional<std::vector<uint8_t>> raw(SystemCounters& c, const std::string& name) {
        size_t length = 0;
        // The first call passes no buffer and learns the size; the second fills a buffer of that
        // size. A length that differs after the second call is treated as a failure, so the two
        // answers must agree.
        if (!c.sysctlByName(name, nullptr, &length)) return std::nullopt;
        std::vector<uint8_t> bytes(length);
        if (!c.sysctlByName(name, bytes.data(), &length) || length != bytes.size()) return std::nullopt;
        return bytes;
    }
    static std::optional<std::string> text(SystemCounters& c, const std::string& name) {
        auto bytes = raw(c, name);
        // The value must end in a NUL, which is cut off here. Without this check an unterminated
        // string would pass unnoticed.
        if (!bytes || bytes->empty() || bytes->back() != 0) return std::nullopt;
        return std::string(bytes->begin(), bytes->end() - 1);
    }
    static std::optional<int64_t> integer(SystemCounters& c, const std::string& name) {
        auto bytes = raw(c, name);
        if (!bytes) return std::nullopt;
        // The width of the answer picks the type: 4 bytes are read as a signed 32-bit number and
        // widened, 8 bytes as a signed 64-bit one, and other sizes are refused. The copy avoids
        // reading an integer through a pointer to bytes.
        if (bytes->size() == 4) {
            int32_t v;
            std::memcpy(&v, bytes->data(), 4);
            return v;
        }
        if (bytes->size() != 8) return std::nullopt;
        int64_t v;
        std::memcpy(&v, bytes->data(), 8);
        return v;
    }
    // (name, count) of each level in level order.
    std::vector<std::pair<std::string, int64_t>> levels() {
        auto c = counters();
        std::vector<std::pair<std::string, int64_t>> result;
        const auto n = integer(*c, "hw.nperflevels");
        // Without a level count the list is empty. A level that lacks its name or its count still
        // appears, as "?" or -1, so the comparison in the test fails visibly instead of the level
        // being dropped.
        for (int64_t i = 0; i < n.value_or(0); ++i) {
            const std::string prefix = "hw.perflevel" + std::to_string(i);
            result.emplace_back(text(*c, prefix + ".name").value_or("?"),
                                integer(*c, prefix + ".logicalcpu").value_or(-1));
        }
        return result;
    }

    SysrootTree tree;
};

// Level 0 holds the highest-numbered CPUs and later levels go down from there. With the atom cores
// on 4-11 the efficiency level comes first; once the core types swap ends, the performance level
// does. The order follows CPU numbers, not speed.
TEST_F(LinuxSystemCountersTest, HybridCoreTypesAreNumberedForTheWalk) {
    tree.write("/proc/stat", procStat(12));
    tree.write("/sys/devices/cpu_core/cpus", "0-3\n");
    tree.write("/sys/devices/cpu_atom/cpus", "4-11\n");
    using L = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(levels(), (L{{"Efficiency", 8}, {"Performance", 4}}));
    // Level counts are 32-bit, like the system's.
    EXPECT_EQ(raw(*counters(), "hw.perflevel0.logicalcpu")->size(), 4u);

    tree.write("/sys/devices/cpu_core/cpus", "8-11\n");  // P-cores last
    tree.write("/sys/devices/cpu_atom/cpus", "0-7\n");
    EXPECT_EQ(levels(), (L{{"Performance", 4}, {"Efficiency", 8}}));
}

TEST_F(LinuxSystemCountersTest, CoreLayoutsThatCannotBeWalkedGiveOneLevel) {
    using L = std::vector<std::pair<std::string, int64_t>>;
    // With 12 CPUs, two levels need two unbroken ranges that together cover 0 to 11 exactly once.
    // "0-5" with "4-11" claims CPUs 4 and 5 twice, "4-10" leaves out 11, and "4-12" names a CPU
    // that does not exist.
    struct Case {
        const char* what;
        std::string core, atom;
    };
    const std::vector<Case> cases = {
        {"interleaved", "0-1,4-5", "2-3,6-11"}, {"overlapping", "0-5", "4-11"}, {"missing a CPU", "0-3", "4-10"},
        {"beyond the CPUs", "0-3", "4-12"},     {"malformed", "0-3", "4-x"},    {"only one type", "0-11", ""},
    };
    tree.write("/proc/stat", procStat(12));
    for (const auto& c : cases) {
        tree.write("/sys/devices/cpu_core/cpus", c.core + "\n");
        // An empty list stands for a missing file, which has to be removed because the case before
        // it wrote one.
        if (c.atom.empty())
            tree.remove("/sys/devices/cpu_atom/cpus");
        else
            tree.write("/sys/devices/cpu_atom/cpus", c.atom + "\n");
        EXPECT_EQ(levels(), (L{{"Performance", 12}})) << c.what;
    }
}

TEST_F(LinuxSystemCountersTest, CPUCapacitiesMakeTwoLevels) {
    using L = std::vector<std::pair<std::string, int64_t>>;
    tree.write("/proc/stat", procStat(8));
    // Every call below passes eight values, one for each CPU, so no capacity from the previous
    // call is left behind.
    auto capacities = [&](std::vector<const char*> values) {
        for (size_t i = 0; i < values.size(); ++i)
            tree.write("/sys/devices/system/cpu/cpu" + std::to_string(i) + "/cpu_capacity",
                       std::string(values[i]) + "\n");
    };
    // The larger capacity is the performance level, and again the highest CPUs come first: CPUs
    // 4-7 at 1024 give level 0, CPUs 0-3 at 414 give level 1.
    capacities({"414", "414", "414", "414", "1024", "1024", "1024", "1024"});
    EXPECT_EQ(levels(), (L{{"Performance", 4}, {"Efficiency", 4}}));
    capacities({"1024", "1024", "485", "485", "485", "485", "485", "485"});
    EXPECT_EQ(levels(), (L{{"Efficiency", 6}, {"Performance", 2}}));
    capacities({"1024", "1024", "1024", "1024", "1024", "1024", "1024", "1024"});
    EXPECT_EQ(levels(), (L{{"Performance", 8}}));
    capacities({"300", "300", "300", "300", "700", "700", "700", "1024"});  // no name for the middle level
    EXPECT_EQ(levels(), (L{{"Performance", 8}}));
    capacities({"414", "1024", "414", "1024", "414", "1024", "414", "1024"});  // interleaved
    EXPECT_EQ(levels(), (L{{"Performance", 8}}));
    // One unreadable capacity spoils the whole split, although the other seven CPUs would still
    // form two groups.
    capacities({"414", "414", "414", "414", "1024", "1024", "1024", "big"});
    EXPECT_EQ(levels(), (L{{"Performance", 8}}));
}

TEST_F(LinuxSystemCountersTest, LevelsNeedCPUsNumberedFromZero) {
    using L = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_TRUE(levels().empty());  // no /proc/stat: no levels at all
    tree.write("/proc/stat", "cpu  1 2 3 4\ncpu0 1 2 3 4\ncpu2 1 2 3 4\ncpu3 1 2 3 4\n");  // CPU 1 offline
    // These lists match the CPUs present, yet the gap at CPU 1 is enough to fall back to one
    // level. Its count is 3, the CPUs listed, not the highest number plus one.
    tree.write("/sys/devices/cpu_core/cpus", "0\n");
    tree.write("/sys/devices/cpu_atom/cpus", "2-3\n");
    EXPECT_EQ(levels(), (L{{"Performance", 3}}));
    EXPECT_FALSE(integer(*counters(), "hw.perflevel1.logicalcpu"));
    // The level number must be written plainly: "00" is not accepted as another spelling of level
    // 0, which does exist here.
    EXPECT_FALSE(integer(*counters(), "hw.perflevel00.logicalcpu"));
    EXPECT_FALSE(integer(*counters(), "hw.perflevel0.other"));
}

TEST_F(LinuxSystemCountersTest, ModelFromDMIElseDeviceTree) {
    EXPECT_FALSE(text(*counters(), "hw.model"));
    // The explicit length of 14 keeps the NUL that ends a device tree string; a plain literal
    // would stop before it.
    tree.write("/proc/device-tree/model", std::string("Radxa ROCK 5B\0", 14));
    EXPECT_EQ(text(*counters(), "hw.model"), "Radxa ROCK 5B");
    tree.write("/sys/devices/virtual/dmi/id/product_name", "  \n");  // blank counts as missing
    EXPECT_EQ(text(*counters(), "hw.model"), "Radxa ROCK 5B");
    // The device tree file is still there, so this also shows that a usable DMI name wins. The
    // trailing space and newline are trimmed.
    tree.write("/sys/devices/virtual/dmi/id/product_name", "MS-7C91 \n");
    EXPECT_EQ(text(*counters(), "hw.model"), "MS-7C91");
}

TEST_F(LinuxSystemCountersTest, BrandIsTheFirstModelName) {
    EXPECT_FALSE(text(*counters(), "machdep.cpu.brand_string"));
    tree.write("/proc/cpuinfo", "processor\t: 0\nCPU part\t: 0xd05\n\n");
    EXPECT_FALSE(text(*counters(), "machdep.cpu.brand_string"));
    tree.write("/proc/cpuinfo",
               "processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor  \n\n"
               "processor\t: 1\nmodel name\t: Other\n");
    EXPECT_EQ(text(*counters(), "machdep.cpu.brand_string"), "AMD Ryzen 7 5800X 8-Core Processor");
}

TEST_F(LinuxSystemCountersTest, PressureLevelFromPSI) {
    // Only avg10 varies. A "some" value below 10 gives 1, from 10 gives 2 and from 40 gives 4,
    // while a "full" value of 10 gives 4 by itself: 12.00 with full 10.00 is 4, not 2. A missing
    // "full" line is accepted, but a missing, negative or non-numeric "some" value gives no level.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 1},
        {"some avg10=9.99 avg60=0.00 avg300=0.00 total=0\nfull avg10=9.99 avg60=0.00 avg300=0.00 total=0\n", 1},
        {"some avg10=10.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 2},
        {"some avg10=39.99 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 2},
        {"some avg10=40.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 4},
        {"some avg10=12.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=10.00 avg60=0.00 avg300=0.00 total=0\n", 4},
        {"some avg10=5.00 avg60=0.00 avg300=0.00 total=0\n", 1},  // no full line
        {"full avg10=50.00 avg60=0.00 avg300=0.00 total=0\n", std::nullopt},
        {"some avg10=abc avg60=0.00 avg300=0.00 total=0\n", std::nullopt},
        {"some avg10=-1.00 avg60=0.00\n", std::nullopt},
        {"", std::nullopt},
    };
    // One object serves all the cases, so the file has to be read anew for each query.
    auto c = counters();
    EXPECT_FALSE(integer(*c, "kern.memorystatus_vm_pressure_level"));  // no file
    for (const auto& [psi, level] : cases) {
        tree.write("/proc/pressure/memory", psi);
        EXPECT_EQ(integer(*c, "kern.memorystatus_vm_pressure_level"), level) << psi;
    }
}

TEST_F(LinuxSystemCountersTest, SwapUsageRecordFromMeminfo) {
    auto c = counters();
    EXPECT_FALSE(raw(*c, "vm.swapusage"));
    tree.write("/proc/meminfo",
               "MemTotal:       16075240 kB\nSwapTotal:       8388604 kB\nSwapFree:        7340028 kB\n");
    auto record = raw(*c, "vm.swapusage");
    ASSERT_TRUE(record);
    ASSERT_EQ(record->size(), 32u);
    // The record holds the total at byte 0, the available space at 8 and the used space at 16.
    // Meminfo counts in units of 1024 bytes, so the used figure here is 1048576 * 1024, exactly 1
    // GiB.
    uint64_t total, avail, used;
    std::memcpy(&total, record->data(), 8);
    std::memcpy(&avail, record->data() + 8, 8);
    std::memcpy(&used, record->data() + 16, 8);
    EXPECT_EQ(total, 8388604ull * 1024);
    EXPECT_EQ(avail, 7340028ull * 1024);
    EXPECT_EQ(used, (8388604ull - 7340028) * 1024);

    // More free than total would wrap round in an unsigned subtraction; used has to stop at 0.
    tree.write("/proc/meminfo", "SwapTotal:       100 kB\nSwapFree:        200 kB\n");  // inconsistent
    record = raw(*c, "vm.swapusage");
    std::memcpy(&used, record->data() + 16, 8);
    EXPECT_EQ(used, 0u);
    tree.write("/proc/meminfo", "SwapTotal:       lots kB\nSwapFree:        200 kB\n");
    EXPECT_FALSE(raw(*c, "vm.swapusage"));
}

TEST_F(LinuxSystemCountersTest, UnknownNamesAndShortBuffersFail) {
    tree.write("/proc/cpuinfo", "model name\t: Some CPU\n");
    auto c = counters();
    size_t length = 0;
    EXPECT_FALSE(c->sysctlByName("kern.osversion", nullptr, &length));
    // "Some CPU" needs 9 bytes with its NUL, so a 4-byte buffer must be refused rather than given
    // a cut-off string.
    char small[4];
    length = sizeof small;
    EXPECT_FALSE(c->sysctlByName("machdep.cpu.brand_string", small, &length));
}

}  // namespace
}  // namespace kelvora::platform
