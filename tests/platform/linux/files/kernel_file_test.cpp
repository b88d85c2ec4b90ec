/*
 * Checks that kernel files are read whole or refused, without waiting on what stands in their
 * place. Files laid out in a SysrootTree are read as a recording, where the tree stands for the
 * machine's root, or live, where the root is / and KernelFile keeps its descriptor open between
 * reads. A recording has to notice a replaced file, while a live file is read again from its
 * start. Two tests read the real /proc, one of them for a child process whose mappings hold still.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/files/kernel_file.h"
#include "support/returns_without_waiting.h"
#include "support/sysroot_tree.h"

namespace kelvora::platform {
namespace {

using testing::SysrootTree;

// bind() creates the socket's file and close() leaves it behind, so the path then holds a socket
// nobody listens on.
void makeSocket(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte short of the array, whose zeros then end the string; the path has to fit in
    // sun_path.
    std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(KernelFile, WhatIsNotARegularFileOrTooLargeIsRefusedWithoutWaiting) {
    const struct {
        std::string name;
        std::function<void(const SysrootTree&, const std::string&)> make;
    } standIns[] = {
        {"a FIFO", [](const SysrootTree& tree, const std::string& at) { tree.makeFifo(at); }},
        {"a link to /dev/zero", [](const SysrootTree& tree, const std::string& at) { tree.makeLink(at, "/dev/zero"); }},
        {"a folder", [](const SysrootTree& tree,
                        const std::string& at) { std::filesystem::create_directories(tree.path(at) / "inside"); }},
        {"a socket", [](const SysrootTree& tree, const std::string& at) { makeSocket(tree.path(at)); }},
        {"a file larger than any kernel file",
         [](const SysrootTree& tree, const std::string& at) {
             tree.write(at, "");
             std::filesystem::resize_file(tree.path(at), 64u << 20);  // sparse: reads as zeros
         }},
    };
    for (const std::string machinePath : {"/proc/stat", "/sys/class/hwmon/hwmon0/temp1_input"}) {
        for (const auto& standIn : standIns) {
            SysrootTree tree;
            standIn.make(tree, machinePath);
            const std::string where = standIn.name + " at " + machinePath;
            const Sysroot replay = tree.sysroot();
            KernelFile replayed(replay, machinePath);
            // Under the real root the machine path is the path itself, and the descriptor is kept.
            KernelFile live(Sysroot("/"), tree.path(machinePath).string());
            // Both start as successes, so a read that never ran cannot pass for a refusal.
            bool replayedRead = true, liveRead = true;
            std::optional<std::string> whole = "", line = "";
            ASSERT_TRUE(testing::returnsWithoutWaitingOn(tree.path(machinePath), [&] {
                std::string text;
                replayedRead = replayed.read(text);
                liveRead = live.read(text);
                whole = replay.read(machinePath);
                line = replay.readLine(machinePath);
            })) << where;
            EXPECT_FALSE(replayedRead) << where;
            EXPECT_FALSE(liveRead) << where;
            EXPECT_EQ(whole, std::nullopt) << where;
            EXPECT_EQ(line, std::nullopt) << where;

            std::filesystem::remove_all(tree.path(machinePath));
            tree.write(machinePath, "42\n");
            std::string text;
            // The same objects read again: a refusal must not stick once a regular file is there.
            EXPECT_TRUE(replayed.read(text) && text == "42\n") << "after " << where;
            EXPECT_TRUE(live.read(text) && text == "42\n") << "after " << where;
        }
    }
}

TEST(KernelFile, AThousandCPUsFitTheirFiles) {
    // As large as each line can get: every counter at 20 digits, and 9000 interrupts.
    const std::string counter = " 18446744073709551615";
    // Each counter takes 21 bytes with its space. The cpu lines come to about 222,000 bytes and
    // the intr line to about 189,000, so the file is some 411,000 bytes long.
    std::string stat = "cpu ";
    for (int i = 0; i < 10; ++i) stat += counter;
    stat += "\n";
    for (int cpu = 0; cpu < 1024; ++cpu) {
        stat += "cpu" + std::to_string(cpu);
        for (int i = 0; i < 10; ++i) stat += counter;
        stat += "\n";
    }
    stat += "intr";
    for (int irq = 0; irq < 9000; ++irq) stat += counter;
    stat += "\nctxt 1\n";
    std::string cpuinfo;
    // Some 2.5 kB for each CPU, about 2.6 MB in all.
    for (int cpu = 0; cpu < 1024; ++cpu)
        cpuinfo += "processor\t: " + std::to_string(cpu) + "\nflags\t\t: " + std::string(2500, 'f') + "\n\n";

    SysrootTree tree;
    tree.write("/proc/stat", stat);
    tree.write("/proc/cpuinfo", cpuinfo);
    KernelFile file(tree.sysroot(), "/proc/stat");
    std::string text;
    ASSERT_TRUE(file.read(text));
    EXPECT_EQ(text, stat);
    EXPECT_EQ(tree.sysroot().read("/proc/cpuinfo"), cpuinfo);
}

TEST(KernelFile, FilesAroundAPageAndAroundTheirLimitAreReadWholeOrRefused) {
    // /proc/stat and a sysfs attribute end at a short first read, /proc/net/dev
    // only at an empty one; each must still be read whole past its first page.
    constexpr size_t page = 4096, attributeLimit = 64u << 10;
    // 65536 bytes are still read where readLimit() allows 64 KiB, and 65537 are refused there
    // rather than cut.
    const size_t sizes[] = {0,
                            1,
                            page - 1,
                            page,
                            page + 1,
                            2 * page - 1,
                            2 * page,
                            2 * page + 1,
                            3 * page + 7,
                            attributeLimit,
                            attributeLimit + 1};
    for (const std::string machinePath : {"/proc/stat", "/proc/net/dev", "/sys/class/hwmon/hwmon0/temp1_input"}) {
        for (const size_t size : sizes) {
            SysrootTree tree;
            std::string contents(size, 'x');
            // The 26 letters do not divide a page evenly: the second page starts at 'o' (4096 % 26
            // = 14), so a first page repeated in place of the second would show.
            for (size_t i = 0; i < size; ++i) contents[i] = static_cast<char>('a' + i % 26);
            tree.write(machinePath, contents);
            const std::string where = machinePath + " of " + std::to_string(size) + " bytes";
            const bool fits = size <= Sysroot::readLimit(machinePath);
            KernelFile replayed(tree.sysroot(), machinePath);
            // Under the real root the path is the machine path, whose limit is that of any other file.
            const std::string livePath = tree.path(machinePath).string();
            const bool liveFits = size <= Sysroot::readLimit(livePath);
            KernelFile live(Sysroot("/"), livePath);
            // Text from before must not survive a read: it is replaced on success and emptied on
            // refusal.
            std::string text = "left from before";
            EXPECT_EQ(replayed.read(text), fits) << where;
            EXPECT_EQ(text, fits ? contents : "") << where;
            EXPECT_EQ(live.read(text), liveFits) << where;
            EXPECT_EQ(text, liveFits ? contents : "") << where;
            EXPECT_EQ(tree.sysroot().read(machinePath), fits ? std::optional(contents) : std::nullopt) << where;
        }
    }
}

// A kernel file made of records stops each read at the last record that fits,
// short of what was asked and well before its end.
TEST(KernelFile, LiveFileOfRecordsLargerThanAPageIsReadWhole) {
    // A child, because this process's own smaps could change as the strings below grow.
    const pid_t sleeper = ::fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        ::execl("/bin/sleep", "sleep", "60", nullptr);
        ::_exit(127);
    }
    const std::string path = "/proc/" + std::to_string(sleeper) + "/smaps";  // of a process that stays as it is
    std::string expected;
    // Until its exec the child still has the test program's mappings. The search for bin/sleep
    // also matches /usr/bin/sleep, where /bin is a link.
    for (int attempt = 0; attempt < 1000 && expected.find("bin/sleep") == std::string::npos; ++attempt) {
        std::ifstream smaps(path);
        expected.assign(std::istreambuf_iterator<char>(smaps), {});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // until the child runs sleep
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // and has settled in its pause
    {
        // Read afresh, since the first match may come while the loader is still mapping libraries.
        std::ifstream smaps(path);
        expected.assign(std::istreambuf_iterator<char>(smaps), {});
    }
    KernelFile file(Sysroot("/"), path);
    std::string text;
    // The result is kept and the child ended before it is asserted, since a failed ASSERT returns
    // at once and would leave the child running.
    const bool read = file.read(text);
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    // A file within one page would prove nothing about the reads after the first.
    ASSERT_GT(expected.size(), 2 * 4096u);
    ASSERT_TRUE(read);
    // Shares of pages (Pss) move as other processes come and go: compare the
    // records' shape, each mapping's line and each field's name, in order.
    const auto shape = [](const std::string& smaps) {
        std::vector<std::string> lines;
        std::istringstream in(smaps);
        for (std::string line; std::getline(in, line);) {
            const auto colon = line.find(':');
            // A field has its colon before any space: "Rss: 4 kB" becomes "Rss". A mapping's line
            // has its first space before the colon of its device number and is kept whole.
            const bool field = colon != std::string::npos && line.find(' ') > colon;
            lines.push_back(field ? line.substr(0, colon) : line);
        }
        return lines;
    };
    EXPECT_EQ(shape(text), shape(expected));
    EXPECT_EQ(text.back(), '\n');
}

TEST(KernelFile, RecordingSeesAReplacedFileAndReadsLargeOnesWhole) {
    SysrootTree tree;
    // Made before the file exists: the first read fails, and the same object finds the file later.
    KernelFile file(tree.sysroot(), "/proc/stat");
    std::string text;
    EXPECT_FALSE(file.read(text));
    const std::string large(100000, 'x');
    tree.write("/proc/stat", large);
    ASSERT_TRUE(file.read(text));
    EXPECT_EQ(text, large);
    // The rename puts another file at the path; a descriptor kept from the last read would still
    // give the 100,000 letters.
    tree.write("/proc/stat.new", "short\n");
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
    // 7 bytes where there were 24: a read that went on from the old position would find nothing,
    // and one that kept old text would leave a tail.
    tree.write("/counter", "second\n");  // rewritten in place, as the kernel does
    ASSERT_TRUE(file.read(text));
    EXPECT_EQ(text, "second\n");
}

TEST(KernelFile, LiveKernelFilesReadEveryTime) {
    KernelFile stat(Sysroot("/"), "/proc/stat");
    std::string first, second;
    ASSERT_TRUE(stat.read(first));
    ASSERT_TRUE(stat.read(second));
    // The counters move between reads, so only the start of the first line is compared.
    EXPECT_EQ(first.substr(0, 4), "cpu ");
    EXPECT_EQ(second.substr(0, 4), "cpu ");
}

}  // namespace
}  // namespace kelvora::platform
