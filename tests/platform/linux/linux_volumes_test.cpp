/*
 * Compares the capacity reported for "/" under a sysroot with what statvfs says of the folder
 * holding that tree.
 */
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include "platform/linux/linux_machine.h"
#include "support/sysroot_tree.h"

namespace kelvora::platform {
namespace {

TEST(LinuxVolumes, RecordingReportsTheVolumeOfItsOwnFolder) {
    testing::SysrootTree tree;
    struct statvfs s {};
    ASSERT_EQ(::statvfs(tree.folder().c_str(), &s), 0);
    auto capacity = linux_machine::makeVolumes(tree.sysroot())->capacity("/");
    ASSERT_TRUE(capacity);
    EXPECT_EQ(capacity->total, static_cast<int64_t>(s.f_blocks * s.f_frsize));
    // Free space can change between the two readings, so half a percent of the total is allowed;
    // the total itself must match exactly.
    EXPECT_NEAR(static_cast<double>(*capacity->availableForImportantUsage),
                static_cast<double>(s.f_bavail * s.f_frsize), 0.005 * static_cast<double>(*capacity->total));
}

TEST(LinuxVolumes, MissingFolderFails) {
    EXPECT_FALSE(linux_machine::makeVolumes(Sysroot("/nonexistent/kelvora"))->capacity("/"));
}

}  // namespace
}  // namespace kelvora::platform
