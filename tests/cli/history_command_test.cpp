/*
 * Follows the history command from its arguments to its output: choosing the mode, reading the
 * duration, formatting rows as CSV or JSON, and a full run against a database file. The formatting
 * tests and the full run share the same two rows, so the run's expected text is the CSV text less
 * the row that is too old. Output, error text and exit code are checked together, because a script
 * relies on all three.
 */
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/history_command.h"
#include "cli/launch_mode.h"
#include "support/fake_logger.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using namespace std::chrono;
using platform::HistoryRow;

// Without --since the mode carries "24h". --since and --json only modify --history and select
// nothing by themselves.
TEST(HistoryCommand, ChosenWithItsSinceAndJsonWhereverTheyStand) {
    struct Case {
        std::vector<std::string> args;
        // Empty means that some other mode must be chosen; which one is not checked here.
        std::optional<HistoryMode> expected;
    };
    const Case cases[] = {
        {{"kelvora", "--history"}, HistoryMode{"24h", false}},
        {{"kelvora", "--history", "--json", "--since", "7d"}, HistoryMode{"7d", true}},
        {{"kelvora", "--since", "90m", "--history"}, HistoryMode{"90m", false}},
        {{"kelvora", "--history", "--since"}, HistoryMode{"", false}},  // refused by the command
        {{"kelvora", "--since", "1h", "--json"}, std::nullopt},
        {{"kelvora", "--history", "--dump"}, std::nullopt},  // the dump comes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const LaunchMode mode = chooseLaunchMode(c.args);
        const auto* history = std::get_if<HistoryMode>(&mode);
        // Both sides must agree on presence before the loop goes on, so c.expected holds a value
        // wherever it is dereferenced below.
        ASSERT_EQ(history != nullptr, c.expected.has_value());
        if (!history) continue;
        EXPECT_EQ(history->since, c.expected->since);
        EXPECT_EQ(history->json, c.expected->json);
    }
}

TEST(HistoryCommand, DurationsInMinutesHoursAndDays) {
    // Accepted is a whole number above zero followed directly by one lower-case m, h or d. Signs,
    // fractions, spaces, longer unit names and a missing unit are refused, as are a number too
    // long for an integer and a count as large as 100001 days.
    const std::pair<const char*, std::optional<seconds>> cases[] = {
        {"90m", minutes(90)},      {"24h", hours(24)},
        {"7d", days(7)},           {"1m", minutes(1)},
        {"0h", std::nullopt},      {"-1h", std::nullopt},
        {"+1h", std::nullopt},     {"1", std::nullopt},
        {"h", std::nullopt},       {"1.5h", std::nullopt},
        {"1w", std::nullopt},      {"1 h", std::nullopt},
        {"", std::nullopt},        {"99999999999999999999d", std::nullopt},
        {"100001d", std::nullopt}, {"1H", std::nullopt},
        {"24hours", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(HistoryCommand::parseDuration(text), expected) << text;
}

// Two neighbouring minutes, 22:14:00 and 22:15:00 UTC, with different figures set, so a value
// written to the wrong column shows up.
std::vector<HistoryRow> twoRows() {
    HistoryRow first;
    first.time = 1'700'000'040;
    first.cpu = 0.3;
    first.diskFree = 512e9;
    HistoryRow second;
    second.time = 1'700'000'100;
    second.cpu = 0.25;
    second.cpuTemperature = 61.5;
    second.networkUp = 1024;
    return {first, second};
}

// An absent figure keeps its comma. The first row has eight commas between cpu and diskFree for
// the seven empty columns, and the second ends in a comma because diskFree is absent. 512e9 is
// written out in full, without an exponent.
TEST(HistoryCommand, CsvHasAHeaderAndLeavesAbsentFiguresEmpty) {
    EXPECT_EQ(HistoryCommand::csv(twoRows()),
              "time,cpu,memory,gpu,cpuTemperature,gpuTemperature,power,networkDown,networkUp,diskFree\n"
              "2023-11-14T22:14:00Z,0.3,,,,,,,,512000000000\n"
              "2023-11-14T22:15:00Z,0.25,,,61.5,,,,1024,\n");
    EXPECT_EQ(HistoryCommand::csv({}),
              "time,cpu,memory,gpu,cpuTemperature,gpuTemperature,power,networkDown,networkUp,diskFree\n");
}

TEST(HistoryCommand, JsonHasTheSameKeysWithNullForAbsentFigures) {
    const auto parsed = nlohmann::json::parse(HistoryCommand::json(twoRows()));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["time"], "2023-11-14T22:14:00Z");
    EXPECT_EQ(parsed[0]["cpu"], 0.3);
    EXPECT_TRUE(parsed[0]["memory"].is_null());
    EXPECT_EQ(parsed[1]["cpuTemperature"], 61.5);
    // Absent figures count too: ten keys for the ten CSV columns.
    EXPECT_EQ(parsed[0].size(), 10u);
    EXPECT_EQ(HistoryCommand::json({}), "[]\n");
}

TEST(HistoryCommand, PrintsTheRowsSinceTheDurationAgoAndRefusesABadOneInOneLine) {
    testing::TempFolder temp;
    const auto path = temp.path() / "history.sqlite3";
    {
        // The writing handle lives only in this block, so it is gone before run opens the same
        // file.
        auto db = platform::openHistoryDatabase(path, platform::HistoryAccess::write,
                                                std::make_shared<testing::FakeLogger>());
        ASSERT_TRUE(db);
        for (const HistoryRow& row : twoRows()) ASSERT_TRUE(db->writeMinute(row));
    }
    // Now is 22:16:30, so "2m" reaches back to 22:14:30: the row of 22:14:00 is left out and that
    // of 22:15:00 is printed.
    const TimePoint now = TimePoint(seconds(1'700'000'100 + 90));
    std::ostringstream out, err;
    EXPECT_EQ(HistoryCommand::run("2m", false, path, now, out, err), 0);
    EXPECT_EQ(out.str(),
              "time,cpu,memory,gpu,cpuTemperature,gpuTemperature,power,networkDown,networkUp,diskFree\n"
              "2023-11-14T22:15:00Z,0.25,,,61.5,,,,1024,\n");
    EXPECT_EQ(err.str(), "");

    std::ostringstream badOut, badErr;
    // A refused duration prints nothing on the output stream, even with JSON asked for, and the
    // message repeats the text as it was given.
    EXPECT_EQ(HistoryCommand::run("2 weeks", true, path, now, badOut, badErr), 1);
    EXPECT_EQ(badOut.str(), "");
    EXPECT_EQ(badErr.str(), "kelvora: --since 2 weeks is not a duration such as 90m, 24h or 7d\n");

    std::ostringstream noneOut, noneErr;
    // A missing file counts as an empty history and succeeds, unlike the damaged one below.
    EXPECT_EQ(HistoryCommand::run("24h", true, temp.path() / "missing.sqlite3", now, noneOut, noneErr), 0);
    EXPECT_EQ(noneOut.str(), "[]\n");

    // A file that cannot be read is said, not shown as an empty history.
    testing::writeFile(temp.path() / "damaged.sqlite3", std::string(8192, 'x'));
    std::ostringstream damagedOut, damagedErr;
    EXPECT_EQ(HistoryCommand::run("24h", false, temp.path() / "damaged.sqlite3", now, damagedOut, damagedErr), 1);
    EXPECT_EQ(damagedOut.str(), "");
    const std::string said = damagedErr.str();
    EXPECT_NE(said.find("kelvora: history: "), std::string::npos) << said;
    // Only the prefix and the single line feed are fixed; the wording between them is left open.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
}  // namespace kelvora
