#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/linux/procfs/proc_processes.h"
#include "readers/process_table.h"
#include "support/process_tree.h"

namespace kelvora {
namespace {

using testing::SysrootTree;
using testing::TreeProcess;
using Clock = std::chrono::steady_clock;

struct Applications final : platform::InstalledApplications {
    std::vector<platform::InstalledApplication> entries;
    int listings = 0;
    std::vector<platform::InstalledApplication> list() override {
        ++listings;
        return entries;
    }
};

// A process table over a tree, its clock moved by the test.
class ProcessTableTest : public ::testing::Test {
protected:
    ProcessTable table(std::shared_ptr<Applications> applications = std::make_shared<Applications>()) {
        return ProcessTable(platform::makeProcessList(tree.sysroot()), std::move(applications), [this] { return now; });
    }
    static uint64_t ticksPerSecond() { return static_cast<uint64_t>(::sysconf(_SC_CLK_TCK)); }
    static uint64_t pageBytes() { return static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)); }

    static std::vector<std::pair<std::string, double>> cpu(const TopProcesses& top) {
        std::vector<std::pair<std::string, double>> rows;
        for (const auto& p : top.cpu) rows.emplace_back(p.name, p.cpu);
        return rows;
    }
    static std::vector<std::pair<int32_t, uint64_t>> memory(const TopProcesses& top) {
        std::vector<std::pair<int32_t, uint64_t>> rows;
        for (const auto& p : top.memory) rows.emplace_back(p.pid, p.bytes);
        return rows;
    }

    SysrootTree tree;
    Clock::time_point now{std::chrono::hours(1)};
};

std::string numbered(int pid) { return std::string("p").append(std::to_string(pid)); }

TEST_F(ProcessTableTest, SharesOfOneCoreOverTheIntervalBusiestFirstAtMostFive) {
    const uint64_t hz = ticksPerSecond();
    for (int pid = 100; pid < 108; ++pid) testing::writeProcess(tree, {pid, numbered(pid), 0, 0, 50});
    auto processes = table();
    EXPECT_TRUE(processes.sample().cpu.empty());  // nothing to compare with yet

    // Two seconds later: pid 100+i used i/4 of a core, 107 two whole cores (threads).
    for (int i = 0; i < 7; ++i) testing::writeProcess(tree, {100 + i, numbered(100 + i), i * hz / 4, i * hz / 4, 50});
    testing::writeProcess(tree, {107, "p107", 2 * hz, 2 * hz, 50});
    now += std::chrono::seconds(2);
    const auto top = processes.sample();
    EXPECT_EQ(cpu(top), (std::vector<std::pair<std::string, double>>{
                            {"p107", 2.0}, {"p106", 1.5}, {"p105", 1.25}, {"p104", 1.0}, {"p103", 0.75}}));
}

// A pid handed out again is another process: its counters start afresh, they
// are not taken from the one that had the pid before.
TEST_F(ProcessTableTest, PidHandedOutAgainGivesNoShareUntilItHasOne) {
    const uint64_t hz = ticksPerSecond();
    testing::writeProcess(tree, {200, "old", 10, 0, 1000});
    testing::writeProcess(tree, {201, "steady", 0, 0, 1000});
    auto processes = table();
    processes.sample();
    testing::writeProcess(tree, {200, "new", 30 * hz, 0, 5000});  // its whole life's ticks, not those of one second
    testing::writeProcess(tree, {201, "steady", hz / 2, 0, 1000});
    now += std::chrono::seconds(1);
    EXPECT_EQ(cpu(processes.sample()), (std::vector<std::pair<std::string, double>>{{"steady", 0.5}}));
    testing::writeProcess(tree, {200, "new", 30 * hz + hz / 4, 0, 5000});
    now += std::chrono::seconds(1);
    EXPECT_EQ(cpu(processes.sample()), (std::vector<std::pair<std::string, double>>{{"new", 0.25}}));
}

// The proportional set where it can be read, else the resident set; the
// proportional sets are read only while one could still make the five.
TEST_F(ProcessTableTest, MemoryByProportionalSetElseResident) {
    const uint64_t page = pageBytes();
    testing::writeProcess(tree, {300, "shared", 0, 0, 1, 1000}, 100);  // resident 1000 pages, mostly shared
    testing::writeProcess(tree, {301, "theirs", 0, 0, 1, 900});        // no smaps_rollup: resident
    for (int i = 0; i < 5; ++i) testing::writeProcess(tree, {310 + i, "mid", 0, 0, 1, 500}, 500 * page / 1024 - i);
    testing::writeProcess(tree, {320, "small", 0, 0, 1, 10});
    testing::writeProcess(tree, {321, "kernel", 0, 0, 1, 0});
    tree.makeFifo("/proc/320/smaps_rollup");  // never reached: too small to make the five
    const auto top = table().sample();
    EXPECT_EQ(memory(top), (std::vector<std::pair<int32_t, uint64_t>>{{301, 900 * page},
                                                                      {310, 500 * page},
                                                                      {311, 500 * page - 1024},
                                                                      {312, 500 * page - 2048},
                                                                      {313, 500 * page - 3072}}));
}

// Reading a proportional set walks page tables: it is read again only when the
// resident set has moved, or after a while, and never for a pid's next owner.
TEST_F(ProcessTableTest, ProportionalSetIsKeptWhileTheResidentSetHolds) {
    testing::writeProcess(tree, {600, "big", 0, 0, 1, 1000}, 2000);
    auto processes = table();
    const auto kib = [&] { return processes.sample().memory.at(0).bytes / 1024; };
    EXPECT_EQ(kib(), 2000u);
    testing::writeProcess(tree, {600, "big", 0, 0, 1, 1010}, 3000);  // moved by less than 1/64
    EXPECT_EQ(kib(), 2000u);
    testing::writeProcess(tree, {600, "big", 0, 0, 1, 1100}, 3000);
    EXPECT_EQ(kib(), 3000u);
    testing::writeProcess(tree, {600, "big", 0, 0, 1, 1100}, 3100);
    now += ProcessTable::proportionalKeptFor;
    EXPECT_EQ(kib(), 3100u);
    testing::writeProcess(tree, {600, "big", 0, 0, 2, 1100}, 50);  // the pid handed out again
    EXPECT_EQ(kib(), 50u);
}

// Every hostile tree gives a sample; what can be read is shown by what can be read.
TEST_F(ProcessTableTest, HostileNamesAreShownOnOneLineAndNeverEmpty) {
    struct Case {
        std::string command;
        std::string cmdline;  // /proc/<pid>/cmdline; empty for a kernel thread
        std::string shown;
    };
    const Case cases[] = {
        {"bash", std::string("/usr/bin/bash\0-l\0", 17), "bash"},
        {"Web Content", std::string("/usr/lib/firefox/firefox\0-contentproc\0", 38), "firefox"},
        {"kworker/0:1-events", "", "kworker/0:1-events"},
        {"a) (b", "", "a) (b"},
        {"two\nlines", "", "two lines"},
        {"\xff\xfe", "", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"", "", "PID 406"},
        {" \t ", "", "PID 407"},
        {"sshd", "sshd: user@pts/0", "sshd"},
        {"tab", std::string("/opt/x\ty/run\0", 13), "run"},
        {"nul", std::string("\0\0", 2), "nul"},
        {"long", std::string(200, 'x') + '\0', std::string(ProcessNames::longestName, 'x')},
        {"cut", std::string(63, 'x') + "\xe3\x81\x82", std::string(63, 'x')},  // never halves a character
    };
    std::map<int32_t, std::string> expected;
    int pid = 400;
    for (const auto& c : cases) {
        testing::writeProcess(tree, {pid, c.command, 0, 0, 1, static_cast<uint64_t>(1000 - pid)});
        if (!c.cmdline.empty()) tree.write("/proc/" + std::to_string(pid) + "/cmdline", c.cmdline);
        expected[pid++] = c.shown;
    }
    auto processes = table();
    // Five at a time: each read after the first drops the five shown.
    for (int shown = 0; shown < static_cast<int>(std::size(cases)); shown += 5) {
        const auto top = processes.sample();
        for (const auto& p : top.memory) {
            EXPECT_EQ(p.name, expected.at(p.pid)) << p.pid;
            tree.remove("/proc/" + std::to_string(p.pid) + "/stat");
        }
    }
}

TEST_F(ProcessTableTest, InstalledApplicationsNameTheirProcesses) {
    auto applications = std::make_shared<Applications>();
    applications->entries = {{"/usr/lib/firefox/firefox", "Firefox ウェブブラウザー"},
                             {"gimp-2.10", "GIMP"},
                             {"sh", "A shell script's entry"},  // a launcher names no process
                             {"", "broken"}};
    const std::string commandLines[] = {
        std::string("/usr/lib/firefox/firefox\0-contentproc\0", 38),
        std::string("gimp-2.10\0", 10),
        std::string("/bin/sh\0-c\0", 11),
        std::string("/usr/bin/gimp\0", 14),
    };
    int pid = 500;
    for (const auto& cmdline : commandLines) {
        testing::writeProcess(tree, {pid, "x", 0, 0, 1, static_cast<uint64_t>(1000 - pid)});
        tree.write("/proc/" + std::to_string(pid++) + "/cmdline", cmdline);
    }
    tree.makeLink("/proc/503/exe", "/usr/bin/gimp-2.10");  // the program itself, started through a link
    auto table = this->table(applications);
    auto top = table.sample();
    ASSERT_EQ(top.memory.size(), 4u);
    EXPECT_EQ(top.memory[0].name, "Firefox ウェブブラウザー");
    EXPECT_EQ(top.memory[1].name, "GIMP");
    EXPECT_EQ(top.memory[2].name, "sh");
    EXPECT_EQ(top.memory[3].name, "GIMP");
    // The index is kept, and listed again only after a while.
    table.sample();
    EXPECT_EQ(applications->listings, 1);
    now += ProcessNames::relistAfter;
    table.sample();
    EXPECT_EQ(applications->listings, 2);
}

// Names are looked up once per process, but a process that runs another
// program, or a pid handed out again, is named anew.
TEST_F(ProcessTableTest, ANameFollowsTheProgramTheProcessRuns) {
    const auto runs = [&](const std::string& command, uint64_t startTime) {
        testing::writeProcess(tree, {600, command, 0, 0, startTime, 10});
        tree.write("/proc/600/cmdline", "/usr/bin/" + command + '\0');
    };
    const auto shown = [](const TopProcesses& top) { return top.memory.empty() ? "" : top.memory[0].name; };
    auto processes = table();
    runs("bash", 5);
    EXPECT_EQ(shown(processes.sample()), "bash");
    runs("vim", 5);  // the same process, another program
    EXPECT_EQ(shown(processes.sample()), "vim");
    runs("vim", 9);  // another process on the same pid, by the same short name
    tree.write("/proc/600/cmdline", std::string("/usr/bin/nvim\0", 14));
    EXPECT_EQ(shown(processes.sample()), "nvim");
}

// hidepid=2 shows only the user's own processes; an empty or missing /proc gives empty lists.
TEST_F(ProcessTableTest, WhatCannotBeSeenIsNotThere) {
    EXPECT_TRUE(table().sample().memory.empty());
    tree.write("/proc/stat", "cpu 1 2 3 4\n");
    testing::writeProcess(tree, {777, "mine", 1, 1, 1, 7});
    const auto top = table().sample();
    ASSERT_EQ(top.memory.size(), 1u);
    EXPECT_EQ(top.memory[0].name, "mine");
    EXPECT_TRUE(top.memory[0].own);
}

TEST_F(ProcessTableTest, ThirtyTwoThousandProcesses) {
    constexpr int count = 32768;
    for (int pid = 1; pid <= count; ++pid)
        testing::writeProcess(tree, {pid, "w", 0, 0, 10, static_cast<uint64_t>(pid % 1000)});
    auto processes = table();
    processes.sample();
    for (int pid = count - 4; pid <= count; ++pid)
        testing::writeProcess(tree, {pid, "busy", static_cast<uint64_t>(pid), 0, 10, 1});
    now += std::chrono::seconds(1);
    const auto top = processes.sample();
    ASSERT_EQ(top.cpu.size(), 5u);
    EXPECT_EQ(top.cpu.front().pid, count);
    ASSERT_EQ(top.memory.size(), 5u);
    EXPECT_EQ(top.memory.front().bytes, 999 * pageBytes());
    EXPECT_EQ(top.memory.front().pid, 999);
}

TEST(RecordedProcesses, BuildHostReplaysThroughTheSysroot) {
    const platform::Sysroot root(std::string(KELVORA_SOURCE_DIR "/tests/fixtures/processes/build-host"));
    ProcessTable table(platform::makeProcessList(root), nullptr);
    const auto first = table.sample();
    EXPECT_TRUE(first.cpu.empty());
    std::vector<std::pair<std::string, uint64_t>> rows;
    for (const auto& p : first.memory) rows.emplace_back(p.name, p.bytes / 1024);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, uint64_t>>{
                        {"cc1plus", 335636}, {"Xvfb", 36077}, {"python3", 11446}, {"bash", 804}, {"sleep", 181}}));
    // The same recording again: nothing ran in between.
    EXPECT_TRUE(table.sample().cpu.empty());
}

}  // namespace
}  // namespace kelvora
