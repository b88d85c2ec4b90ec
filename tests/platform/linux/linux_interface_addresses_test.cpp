/*
 * Checks the interface list made from /proc/net/dev, first on written files and then on the
 * running machine. The recorded cases fix how rows are parsed and when a counter is marked as able
 * to wrap at 32 bits. The live cases compare the list with what getifaddrs reports, reading that
 * source before and after because the counters keep moving.
 */
#include <ifaddrs.h>
#include <linux/if_link.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <netpacket/packet.h>

#include "platform/linux/linux_machine.h"
#include "readers/network_reader.h"
#include "support/sysroot_tree.h"

namespace kelvora::platform {
namespace {

TEST(LinuxInterfaceAddresses, RecordingServesProcNetDevAsLinkLayerEntries) {
    testing::SysrootTree tree;
    auto interfaces = linux_machine::makeInterfaceAddresses(tree.sysroot());
    EXPECT_FALSE(interfaces->list());  // no file
    // After the two heading lines come rows of different quality: wlan0 has no space after its
    // colon, bad0 has too few columns, and bad1 has a word in the ninth column, where the sent
    // bytes stand. The two bad rows are dropped without costing the others.
    tree.write("/proc/net/dev",
               "Inter-|   Receive                                                |  Transmit\n"
               " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo "
               "colls carrier compressed\n"
               "    lo:    3319      30    0    0    0     0          0         0     3319      30    0    0    0     "
               "0       0          0\n"
               "  eth0: 4294967396 2670 0 0 0 0 0 0 111791 1388 0 0 0 0 0 0\n"
               " wlan0:12 1 0 0 0 0 0 0 34 1 0 0 0 0 0 0\n"
               " bad0: 1 2 3\n"
               " bad1: 1 2 3 4 5 6 7 8 nine 10 11 12 13 14 15 16\n");
    auto list = interfaces->list();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].name, "lo");
    EXPECT_EQ((*list)[1].name, "eth0");
    EXPECT_EQ((*list)[1].family, linkLayerFamily);
    // The value is 2^32 + 100, so a 32-bit read would give 100.
    EXPECT_EQ((*list)[1].statistics->ibytes, 4294967396u);  // past 32 bits: taken whole
    EXPECT_EQ((*list)[1].statistics->obytes, 111791u);
    EXPECT_FALSE((*list)[1].statistics->mayWrapAt32Bits);  // no kernel arch: taken for 64-bit
    EXPECT_EQ((*list)[2].name, "wlan0");
    EXPECT_EQ((*list)[2].statistics->ibytes, 12u);
    EXPECT_EQ((*list)[2].statistics->obytes, 34u);
}

TEST(LinuxInterfaceAddresses, CountersMayWrapAt32BitsOnlyOnAThirtyTwoBitKernel) {
    // Looking for "64" in the name would not be enough, as s390x is a 64-bit kernel too. The empty
    // entry writes a file with just a newline, which counts as 64-bit like a missing file.
    const std::vector<std::pair<std::string, bool>> arches = {
        {"x86_64", false}, {"aarch64", false}, {"ppc64le", false}, {"riscv64", false}, {"s390x", false},
        {"i686", true},    {"armv7l", true},   {"mips", true},     {"", false}};
    for (const auto& [arch, mayWrap] : arches) {
        testing::SysrootTree tree;
        tree.write("/proc/sys/kernel/arch", arch + "\n");
        tree.write("/proc/net/dev", "  eth0: 1 2 0 0 0 0 0 0 3 4 0 0 0 0 0 0\n");
        auto list = linux_machine::makeInterfaceAddresses(tree.sysroot())->list();
        ASSERT_TRUE(list && list->size() == 1u) << arch;
        EXPECT_EQ(list->front().statistics->mayWrapAt32Bits, mayWrap) << arch;
    }
}

TEST(LinuxInterfaceAddresses, LiveMachineListsItsLoopbackWithStatistics) {
    auto list = linux_machine::makeInterfaceAddresses(Sysroot("/"))->list();
    ASSERT_TRUE(list);
    auto lo = std::find_if(list->begin(), list->end(), [](const InterfaceAddress& a) { return a.name == "lo"; });
    ASSERT_NE(lo, list->end());
    EXPECT_EQ(lo->family, linkLayerFamily);
    EXPECT_TRUE(lo->statistics);
}

// The counted interfaces and their counters' low 32 bits, all that getifaddrs'
// link-layer entries give.
std::map<std::string, LinkStatistics> countedByGetifaddrs() {
    // Stays empty when getifaddrs fails, the same result as a machine with no counted interface.
    std::map<std::string, LinkStatistics> counted;
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) return counted;
    for (const ifaddrs* a = head; a; a = a->ifa_next) {
        // An interface has one entry per address, so keeping just the AF_PACKET ones avoids its IP
        // entries, whose data is not link statistics. The null checks come first because either
        // pointer may be null in a valid list.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || !a->ifa_data ||
            !NetworkReader::isCounted(a->ifa_name))
            continue;
        const auto* stats = static_cast<const rtnl_link_stats*>(a->ifa_data);
        // The name and figures are copied into the map here, since the list's memory is gone after
        // freeifaddrs.
        counted[a->ifa_name] = {stats->rx_bytes, stats->tx_bytes};
    }
    ::freeifaddrs(head);
    return counted;
}

TEST(LinuxInterfaceAddresses, LiveMachineCountsWhatGetifaddrsCounts) {
    auto interfaces = linux_machine::makeInterfaceAddresses(Sysroot("/"));
    // The order matters: the list must be read between the two getifaddrs calls for its counters
    // to lie between theirs.
    const auto before = countedByGetifaddrs();
    auto list = interfaces->list();
    const auto after = countedByGetifaddrs();
    ASSERT_TRUE(list);
    std::map<std::string, LinkStatistics> counted;
    for (const auto& entry : *list) {
        EXPECT_EQ(entry.family, linkLayerFamily);
        ASSERT_TRUE(entry.statistics) << entry.name;
        if (NetworkReader::isCounted(entry.name)) counted[entry.name] = *entry.statistics;
    }
    ASSERT_EQ(counted.size(), before.size());
    for (const auto& [name, stats] : counted) {
        // Checked before the at() calls below, which would throw for an interface that came or
        // went between the reads.
        ASSERT_TRUE(before.count(name) && after.count(name)) << name;
        // Counters that moved between the reads lie between them (modulo 2^32).
        auto between = [](uint64_t low, uint64_t value, uint64_t high) {
            // Unsigned subtraction cut to 32 bits measures the distance from low even across a
            // wrap. With low 4294967290, value 4294967300 and high 10 (already wrapped), the
            // distances are 10 and 16, so the value lies between.
            return static_cast<uint32_t>(value - low) <= static_cast<uint32_t>(high - low);
        };
        EXPECT_TRUE(between(before.at(name).ibytes, stats.ibytes, after.at(name).ibytes)) << name;
        EXPECT_TRUE(between(before.at(name).obytes, stats.obytes, after.at(name).obytes)) << name;
    }
}

}  // namespace
}  // namespace kelvora::platform
