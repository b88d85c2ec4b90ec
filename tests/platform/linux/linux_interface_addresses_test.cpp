#include <gtest/gtest.h>

#include "platform/linux/linux_machine.h"
#include "support/sysroot_tree.h"

namespace kelvora::platform {
namespace {

TEST(LinuxInterfaceAddresses, RecordingServesProcNetDevAsLinkLayerEntries) {
    testing::SysrootTree tree;
    auto interfaces = linux_machine::makeInterfaceAddresses(tree.sysroot());
    EXPECT_FALSE(interfaces->list());  // no file
    tree.write("/proc/net/dev",
               "Inter-|   Receive                                                |  Transmit\n"
               " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
               "    lo:    3319      30    0    0    0     0          0         0     3319      30    0    0    0     0       0          0\n"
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
    EXPECT_EQ((*list)[1].statistics->ibytes, 100u);  // 2^32 + 100, cut to 32 bits
    EXPECT_EQ((*list)[1].statistics->obytes, 111791u);
    EXPECT_EQ((*list)[2].name, "wlan0");
    EXPECT_EQ((*list)[2].statistics->ibytes, 12u);
    EXPECT_EQ((*list)[2].statistics->obytes, 34u);
}

TEST(LinuxInterfaceAddresses, LiveMachineListsItsLoopbackWithStatistics) {
    auto list = linux_machine::makeInterfaceAddresses(Sysroot("/"))->list();
    ASSERT_TRUE(list);
    auto lo = std::find_if(list->begin(), list->end(), [](const InterfaceAddress& a) { return a.name == "lo"; });
    ASSERT_NE(lo, list->end());
    EXPECT_EQ(lo->family, linkLayerFamily);
    EXPECT_TRUE(lo->statistics);
}

}  // namespace
}  // namespace kelvora::platform
