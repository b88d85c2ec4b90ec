/*
 * Runs the processes command on a fake process list and a hand-driven clock, so that CPU shares
 * come out exact and no real time passes. The table reads the list, the command calls the given
 * wait function, and that function moves both the clock and the tick counts before the second
 * read.
 */
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/processes_command.h"
#include "support/fake_process_list.h"

namespace kelvora {
namespace {

// Two reads a second apart: the loop used a whole core in it, the others less.
TEST(ProcessesCommand, PrintsUpToFiveOfEachMostFirst) {
    auto list = std::make_shared<testing::FakeProcessList>();  // 100 ticks a second
    // Process N holds N MiB, so process 3 has 3145728 bytes. Seven processes leave two out of each
    // list of five.
    for (int32_t pid = 1; pid <= 7; ++pid)
        list->processes.push_back(
            {pid, 5, 0, static_cast<uint64_t>(pid) << 20, std::string("p").append(std::to_string(pid))});
    std::chrono::steady_clock::time_point now{};
    ProcessTable table(list, nullptr, [&] { return now; });
    std::ostringstream out;
    ProcessesCommand::run(table, out, [&](std::chrono::milliseconds wait) {
        now += wait;
        // At 100 ticks a second, 100 more ticks are a share of 1.0 and process 7's seven ticks are
        // 0.07.
        for (auto& p : list->processes) p.cpuTicks += p.pid == 3 ? 100 : static_cast<uint64_t>(p.pid);
    });
    // The ordered type keeps keys as printed, so comparing the dumps checks key order while
    // ignoring whitespace.
    const auto printed = nlohmann::ordered_json::parse(out.str());
    EXPECT_EQ(printed.dump(), nlohmann::ordered_json::parse(R"({
        "cpu": [{"pid": 3, "name": "p3", "cpu": 1.0}, {"pid": 7, "name": "p7", "cpu": 0.07},
                {"pid": 6, "name": "p6", "cpu": 0.06}, {"pid": 5, "name": "p5", "cpu": 0.05},
                {"pid": 4, "name": "p4", "cpu": 0.04}],
        "memory": [{"pid": 7, "name": "p7", "bytes": 7340032}, {"pid": 6, "name": "p6", "bytes": 6291456},
                   {"pid": 5, "name": "p5", "bytes": 5242880}, {"pid": 4, "name": "p4", "bytes": 4194304},
                   {"pid": 3, "name": "p3", "bytes": 3145728}]})")
                                  .dump());
    EXPECT_EQ(out.str().back(), '\n');
}

// Both keys stay, with empty arrays.
TEST(ProcessesCommand, NoProcessesGiveEmptyLists) {
    EXPECT_EQ(nlohmann::json::parse(ProcessesCommand::encode({})), nlohmann::json::parse(R"({"cpu":[],"memory":[]})"));
}

}  // namespace
}  // namespace kelvora
