#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/procfs/proc_pid_stat.h"
#include "platform/linux/procfs/proc_processes.h"
#include "support/child_process.h"
#include "support/process_tree.h"

namespace kelvora::platform {
namespace {

using testing::SysrootTree;
using testing::TreeProcess;

TEST(ProcPidStat, NameEndsAtTheLastParenthesis) {
    struct Case {
        std::string text;
        std::optional<std::string> command;  // absent: refused
    };
    const Case cases[] = {
        {testing::procPidStat({7, "bash"}), "bash"},
        {testing::procPidStat({7, "a b"}), "a b"},
        {testing::procPidStat({7, ") S 1 2 3 ("}), ") S 1 2 3 ("},
        {testing::procPidStat({7, "x) (y"}), "x) (y"},
        {testing::procPidStat({7, "two\nlines"}), "two\nlines"},
        {testing::procPidStat({7, "\xff\xfe bad"}), "\xff\xfe bad"},
        {testing::procPidStat({7, ""}), ""},
        {"7 (short) S 1 2 3\n", std::nullopt},                                        // cut before rss
        {"x (bash) S" + testing::procPidStat({7, "bash"}).substr(10), std::nullopt},  // pid not a number
        {"7 bash S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 5 100 3\n", std::nullopt},   // no parentheses
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto stat = ProcPidStat::parse(c.text);
        ASSERT_EQ(stat.has_value(), c.command.has_value()) << c.text;
        if (stat) {
            EXPECT_EQ(std::string(stat->command), *c.command) << c.text;
        }
    }
    const auto stat = ProcPidStat::parse(testing::procPidStat({42, ") (", 300, 20, 987654, 77, 'R'}));
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->pid, 42);
    EXPECT_EQ(stat->state, 'R');
    EXPECT_EQ(stat->flags, 4194304u);
    EXPECT_FALSE(stat->kernelThread());
    EXPECT_EQ(stat->userTicks, 300u);
    EXPECT_EQ(stat->systemTicks, 20u);
    EXPECT_EQ(stat->startTime, 987654u);
    EXPECT_EQ(stat->residentPages, 77u);
}

std::vector<int32_t> pids(const std::vector<ProcessCounters>& processes) {
    std::vector<int32_t> found;
    for (const auto& p : processes) found.push_back(p.pid);
    std::sort(found.begin(), found.end());
    return found;
}

// Whatever stands where a process's files should be, the others are read and nothing waits.
TEST(ProcProcessList, HostileTreesLeaveOutOnlyWhatCannotBeRead) {
    SysrootTree tree;
    testing::writeProcess(tree, {10, "ok", 5, 6, 100, 3});
    testing::writeProcess(tree, {11, "name with ) and\nline", 1, 0, 101, 2});
    tree.write("/proc/12/status", "Name: gone\n");  // exited between the listing and the read: no stat
    tree.makeFifo("/proc/13/stat");                 // never waited on
    tree.write("/proc/14/stat", "14 (cut");         // cut short
    tree.write("/proc/15/stat", testing::procPidStat({16, "other pid"}));
    tree.write("/proc/self/stat", testing::procPidStat({10, "ok"}));
    tree.write("/proc/1a/stat", testing::procPidStat({1, "not a pid"}));
    tree.write("/proc/stat", "cpu 1 2 3 4\n");
    std::filesystem::create_directories(tree.path("/proc/17"));  // a folder, nothing in it
    const auto list = makeProcessList(tree.sysroot());
    std::vector<ProcessCounters> processes;
    list->read(processes);
    ASSERT_EQ(pids(processes), (std::vector<int32_t>{10, 11}));
    const auto& ok = processes[0].pid == 10 ? processes[0] : processes[1];
    EXPECT_EQ(ok.cpuTicks, 11u);
    EXPECT_EQ(ok.startTime, 100u);
    EXPECT_EQ(ok.residentBytes, 3u * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)));
    EXPECT_TRUE(list->own(10));
    EXPECT_EQ(ok.command, "ok");

    // The buffer is reused; a tree emptied reads as no process at all.
    std::filesystem::remove_all(tree.path("/proc"));
    list->read(processes);
    EXPECT_TRUE(processes.empty());
}

TEST(ProcProcessList, OwnerOfTheStatFileSaysWhoseProcessItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away takes root";
    SysrootTree tree;
    testing::writeProcess(tree, {20, "mine"});
    testing::writeProcess(tree, {21, "theirs"});
    ASSERT_EQ(::chown(tree.path("/proc/21/stat").c_str(), 65534, 65534), 0);
    std::vector<ProcessCounters> processes;
    const auto list = makeProcessList(tree.sysroot());
    list->read(processes);
    ASSERT_EQ(pids(processes), (std::vector<int32_t>{20, 21}));
    for (const auto& p : processes) EXPECT_EQ(list->own(p.pid), p.pid == 20) << p.pid;
    // A process that changes hands after the read is no longer the user's to end.
    ASSERT_EQ(::chown(tree.path("/proc/20/stat").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(list->own(20));
    EXPECT_FALSE(list->own(22));  // none
}

TEST(ProcProcessList, ProportionalSetAndIdentity) {
    SysrootTree tree;
    testing::writeProcess(tree, {30, "app", 0, 0, 1, 10}, 1234);
    tree.write("/proc/30/cmdline", std::string("/opt/app/bin/app\0--flag\0", 24));
    tree.makeLink("/proc/30/exe", "/opt/app/bin/app-real (deleted)");
    testing::writeProcess(tree, {31, "rewritten", 0, 0, 1, 10});
    tree.write("/proc/31/cmdline", "sshd: user@pts/0");
    tree.write("/proc/32/smaps_rollup", "Rss: 12 kB\nPss: twelve kB\n");
    const auto list = makeProcessList(tree.sysroot());
    EXPECT_EQ(list->proportionalBytes(30), 1234u * 1024);
    EXPECT_EQ(list->proportionalBytes(31), std::nullopt);
    EXPECT_EQ(list->proportionalBytes(32), std::nullopt);
    const auto app = list->identity(30);
    EXPECT_EQ(app.executable, "/opt/app/bin/app-real");
    EXPECT_EQ(app.firstArgument, "/opt/app/bin/app");
    EXPECT_FALSE(app.singleArgument);
    const auto rewritten = list->identity(31);
    EXPECT_EQ(rewritten.executable, "");
    EXPECT_EQ(rewritten.firstArgument, "sshd: user@pts/0");
    EXPECT_TRUE(rewritten.singleArgument);
    // A recording is never signalled.
    EXPECT_EQ(list->open(30, 1)->signal(SIGTERM), SignalOutcome::refused);
}

TEST(ProcProcessList, EndsTheProcessShownAndNoOther) {
    const auto list = makeProcessList(Sysroot("/"));
    testing::ChildProcess child({"/bin/sleep", "60"});
    std::vector<ProcessCounters> processes;
    list->read(processes);
    const auto shown = std::find_if(processes.begin(), processes.end(), [&](auto& p) { return p.pid == child.pid(); });
    ASSERT_NE(shown, processes.end());
    EXPECT_TRUE(list->own(child.pid()));

    // A start time that is not the process's stands for a pid handed out again.
    auto other = list->open(child.pid(), shown->startTime + 1);
    EXPECT_FALSE(other->running());
    EXPECT_EQ(other->signal(SIGTERM), SignalOutcome::gone);

    auto handle = list->open(child.pid(), shown->startTime);
    EXPECT_TRUE(handle->running());
    EXPECT_EQ(handle->signal(SIGTERM), SignalOutcome::sent);
    for (int i = 0; i < 200 && handle->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(handle->running());  // exited, even while its parent has not collected it
    EXPECT_EQ(handle->signal(SIGKILL), SignalOutcome::gone);
    EXPECT_EQ(list->open(child.pid(), shown->startTime)->signal(SIGTERM), SignalOutcome::gone);
}

size_t openDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// This machine's processes are read again through descriptors kept open: a
// process that ends is left out and its descriptor closed, a new one is found.
TEST(ProcProcessList, ReadsAgainFindNewProcessesAndLetEndedOnesGo) {
    const size_t before = openDescriptors();
    auto list = makeProcessList(Sysroot("/"));
    std::vector<ProcessCounters> processes;
    const auto has = [&](int32_t pid) {
        return std::any_of(processes.begin(), processes.end(), [&](auto& p) { return p.pid == pid; });
    };
    list->read(processes);
    int32_t ended = 0;
    {
        testing::ChildProcess child({"/bin/sleep", "60"});
        ended = child.pid();
        list->read(processes);
        ASSERT_TRUE(has(ended));
        list->read(processes);
        EXPECT_TRUE(has(ended));
        ::kill(child.pid(), SIGKILL);
    }  // collected
    list->read(processes);
    EXPECT_FALSE(has(ended));
    EXPECT_TRUE(has(::getpid()));
    EXPECT_LE(openDescriptors(), before + processes.size() + 1);  // and /proc/loadavg
    list.reset();
    EXPECT_EQ(openDescriptors(), before);
}

// Kernel threads are read again by their run time alone: their counters stay
// what their stat lines say, to the rounding of a tick.
TEST(ProcProcessList, KernelThreadsKeepTheirCountersAcrossReads) {
    const auto list = makeProcessList(Sysroot("/"));
    std::vector<ProcessCounters> first, second;
    list->read(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    list->read(second);
    size_t kernelThreads = 0;
    for (const auto& process : second) {
        std::ifstream file("/proc/" + std::to_string(process.pid) + "/stat");
        const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto now = ProcPidStat::parse(line);
        if (!now || !now->kernelThread() || now->startTime != process.startTime) continue;
        ++kernelThreads;
        const auto before = std::find_if(first.begin(), first.end(), [&](auto& p) { return p.pid == process.pid; });
        if (before != first.end()) {
            EXPECT_GE(process.cpuTicks, before->cpuTicks) << process.command;
        }
        // Read just now, it can only have run a little more since; the line
        // rounds its user and system times down apart, a tick less at most.
        EXPECT_LE(process.cpuTicks, now->userTicks + now->systemTicks + 1) << process.command;
        EXPECT_GE(process.cpuTicks + 2, now->userTicks + now->systemTicks) << process.command;
        EXPECT_EQ(process.residentBytes, 0u) << process.command;
        EXPECT_FALSE(process.command.empty());
    }
    if (kernelThreads == 0) GTEST_SKIP() << "no kernel thread is visible here";
}

}  // namespace
}  // namespace kelvora::platform
