/*
 * Reads kernel-style files through KernelFile in two settings: below a recorded tree, where a path
 * may come to name another file between reads, and below the real root, where one open file is
 * read repeatedly.
 */
#include <gtest/gtest.h>

#include "platform/linux/kernel_file.h"
#include "support/sysroot_tree.h"

namespace kelvora::platform {
namespace {

using testing::SysrootTree;

TEST(KernelFile, RecordingSeesAReplacedFileAndReadsLargeOnesWhole) {
    SysrootTree tree;
    KernelFile file(tree.sysroot(), "/proc/stat");
    std::string text;
    EXPECT_FALSE(file.read(text));
    const std::string large(100000, 'x');
    tree.write("/proc/stat", large);
    ASSERT_TRUE(file.read(text));
    EXPECT_EQ(text, large);
    tree.write("/proc/stat.new", "short\n");
    // The rename puts a different file at the path; a descriptor kept from the previous read would
    // still give the 100000 bytes.
    std::filesystem::rename(tree.path("/proc/stat.new"), tree.path("/proc/stat"));
    ASSERT_TRUE(file.read(text));
    EXPECT_EQ(text, "short\n");
}

TEST(KernelFile, LiveFileIsReadAgainFromTheStartThroughItsOpenDescriptor) {
    SysrootTree tree;
    tree.write("/counter", "first line that is long\n");
    // Under the real root the machine path is the path itself.
    KernelFile file(Sysroot("/"), tree.path("/counter").string());
    std::string text;
    ASSERT_TRUE(file.read(text));
    EXPECT_EQ(text, "first line that is long\n");
    tree.write("/counter", "second\n");  // rewritten in place, as the kernel does
    ASSERT_TRUE(file.read(text));
    // The text shrinks from 24 bytes to 7, so continuing at the old offset or keeping the old tail
    // would show here.
    EXPECT_EQ(text, "second\n");
}

TEST(KernelFile, LiveKernelFilesReadEveryTime) {
    KernelFile stat(Sysroot("/"), "/proc/stat");
    std::string first, second;
    ASSERT_TRUE(stat.read(first));
    ASSERT_TRUE(stat.read(second));
    EXPECT_EQ(first.substr(0, 4), "cpu ");
    EXPECT_EQ(second.substr(0, 4), "cpu ");
}

}  // namespace
}  // namespace kelvora::platform
