/*
 * Checks two steps of the command line: which mode an argument list selects, and what JSON a
 * snapshot becomes. The mode cases sit in one table passed to chooseLaunchMode. The JSON cases
 * give DumpCommand::encode hand-made snapshots, so exact text and refused values can be tested
 * without a machine. The last case takes the longer path, from a fake machine through a Collector
 * to DumpCommand::run and a string stream.
 */
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/dump_command.h"
#include "cli/launch_mode.h"
#include "support/fake_machine.h"

namespace kelvora {
namespace {

// The rows pin precedence, not only spelling: the dump modes win over processes, which wins over
// rendering; help wins over version and the cloud schema; sign-in wins over sign-out and
// enrolling. An option that lacks its value is passed over, so the next matching mode, or the
// normal one, is chosen.
TEST(LaunchMode, DispatchTable) {
    struct Case {
        std::vector<std::string> args;
        LaunchMode expected;
    };
    // Modes are compared by alternative first, then by the fields of those listed here. An
    // alternative without a branch counts as equal on its index alone, so a mode with fields needs
    // its own branch for them to be compared.
    auto same = [](const LaunchMode& a, const LaunchMode& b) {
        // Must come first: once the indexes match, std::get on b cannot throw in the branches
        // below.
        if (a.index() != b.index()) return false;
        if (auto d = std::get_if<DumpMode>(&a)) return d->raw == std::get<DumpMode>(b).raw;
        if (auto r = std::get_if<RenderPopoverMode>(&a))
            return r->path == std::get<RenderPopoverMode>(b).path && r->dark == std::get<RenderPopoverMode>(b).dark;
        if (auto s = std::get_if<CloudSignInMode>(&a)) return s->connection == std::get<CloudSignInMode>(b).connection;
        if (auto e = std::get_if<CloudEnrollMode>(&a)) return e->connection == std::get<CloudEnrollMode>(b).connection;
        return true;
    };
    // A value is whatever argument follows its option, even one that looks like an option. In
    // "--render-popover --dark" the word is both the path and the dark flag, and "--render-popover
    // --cloud-schema" renders to a file of that name.
    const Case cases[] = {
        {{"kelvora"}, NormalMode{}},
        {{"kelvora", "--dump"}, DumpMode{false}},
        {{"kelvora", "--dump-raw"}, DumpMode{true}},
        {{"kelvora", "--dump", "--dump-raw"}, DumpMode{true}},
        {{"kelvora", "--processes"}, ProcessesMode{}},
        {{"kelvora", "--processes", "--dump"}, DumpMode{false}},
        {{"kelvora", "--render-popover", "x.png", "--processes"}, ProcessesMode{}},
        {{"kelvora", "--processes=1", "-processes"}, NormalMode{}},
        {{"kelvora", "--dump", "--render-popover", "x.png"}, DumpMode{false}},
        {{"kelvora", "--render-popover", "x.png"}, RenderPopoverMode{"x.png", false}},
        {{"kelvora", "--dark", "--render-popover", "x.png"}, RenderPopoverMode{"x.png", true}},
        {{"kelvora", "--render-popover", "--dark"}, RenderPopoverMode{"--dark", true}},
        {{"kelvora", "--render-popover", "a.png", "--render-popover", "b.png"}, RenderPopoverMode{"a.png", false}},
        {{"kelvora", "--render-popover"}, NormalMode{}},
        {{"kelvora", "--dump=1", "-dump", "--DUMP"}, NormalMode{}},
        {{"--dump"}, DumpMode{false}},  // the program path is compared too
        {{"kelvora", "--cloud-schema"}, CloudSchemaMode{}},
        {{"kelvora", "--cloud-schema", "--dump"}, DumpMode{false}},
        {{"kelvora", "--cloud-schema", "--render-popover", "x.png"}, RenderPopoverMode{"x.png", false}},
        {{"kelvora", "--render-popover", "--cloud-schema"}, RenderPopoverMode{"--cloud-schema", false}},
        {{"kelvora", "--cloud-schema", "--render-popover"}, CloudSchemaMode{}},
        {{"kelvora", "--cloud-schema=1", "-cloud-schema", "--CLOUD-SCHEMA"}, NormalMode{}},
        {{"kelvora", "--help"}, HelpMode{}},
        {{"kelvora", "--version"}, VersionMode{}},
        {{"kelvora", "--version", "--help"}, HelpMode{}},
        {{"kelvora", "--help", "--dump"}, DumpMode{false}},  // the command-line modes come first
        {{"kelvora", "--render-popover", "x.png", "--version"}, RenderPopoverMode{"x.png", false}},
        {{"kelvora", "-h", "--Help", "-v"}, NormalMode{}},
        {{"kelvora", "--help", "--cloud-schema"}, HelpMode{}},
        {{"kelvora", "--cloud-sign-in", "postgresql://a@h/db"}, CloudSignInMode{"postgresql://a@h/db"}},
        {{"kelvora", "--cloud-sign-in", "host=h user=a", "--cloud-sign-out"}, CloudSignInMode{"host=h user=a"}},
        {{"kelvora", "--cloud-sign-in"}, NormalMode{}},
        {{"kelvora", "--cloud-sign-out"}, CloudSignOutMode{}},
        {{"kelvora", "--cloud-sign-out", "--dump"}, DumpMode{false}},
        {{"kelvora", "--cloud-sign-in", "x", "--render-popover", "p.png"}, RenderPopoverMode{"p.png", false}},
        {{"kelvora", "--cloud-sign-in=x", "--cloud-sign-out=1"}, NormalMode{}},
        {{"kelvora", "--cloud-enroll", "postgresql://a@h/db"}, CloudEnrollMode{"postgresql://a@h/db"}},
        {{"kelvora", "--cloud-enroll"}, NormalMode{}},
        {{"kelvora", "--cloud-sign-in", "x", "--cloud-enroll", "y"}, CloudSignInMode{"x"}},
    };
    for (const auto& c : cases) {
        // The arguments are joined so that a failure names its row, as the loop gives each row the
        // same source line.
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_TRUE(same(chooseLaunchMode(c.args), c.expected)) << joined;
    }
}

// The whole text is compared, so this fixes the indentation, the key order and the omission of
// figures that were not set.
TEST(DumpCommand, PrettyPrintsWithSortedKeysAtEveryLevel) {
    MacSnapshot s;
    // 08:05:09 UTC on 31 January 2025, a time whose hour, minute and second each need a leading
    // zero.
    s.date = TimePoint{std::chrono::seconds(1738310709)};
    s.temperatures = TemperatureSummary{};
    // Given as ssd then cpu, while the expected text has cpu first.
    s.temperatures->sources = {{"ssd", "HID"}, {"cpu", "SMC"}};
    // A whole number in a floating-point field keeps its decimal part: 60 is printed as 60.0.
    s.temperatures->cpuMax = 60;
    s.temperatures->cpuAverage = 50;
    s.chip = "chip";
    auto text =
        DumpCommand::encode(DumpCommand::Output{s, std::map<std::string, double>{{"SMC:TC0P", 50}, {"HID:b", 1}}});
    ASSERT_TRUE(text);
    // The text ends at the closing brace: encode adds no line feed, and the one checked in the run
    // test comes on top of it.
    EXPECT_EQ(*text, R"({
  "rawSensors": {
    "HID:b": 1.0,
    "SMC:TC0P": 50.0
  },
  "snapshot": {
    "chip": "chip",
    "date": "2025-01-31T08:05:09Z",
    "temperatures": {
      "cpuAverage": 50.0,
      "cpuMax": 60.0,
      "sources": {
        "cpu": "SMC",
        "ssd": "HID"
      }
    }
  }
})");
}

// JSON has no notation for NaN or infinity, and the byte 0xff never occurs in UTF-8. Each gives an
// empty result from encode, not partial text.
TEST(DumpCommand, EncodingFailsOnNonFiniteNumbersAndInvalidText) {
    MacSnapshot s;
    s.powerWatts = std::nan("");
    EXPECT_FALSE(DumpCommand::encode(s));
    MacSnapshot bad;
    bad.model = std::string("\xff\xfe");
    EXPECT_FALSE(DumpCommand::encode(bad));
    // The snapshot is left at its defaults, so only the infinite raw sensor value differs from
    // plain input.
    MacSnapshot ok;
    EXPECT_FALSE(DumpCommand::encode(DumpCommand::Output{ok, std::map<std::string, double>{{"HID:x", INFINITY}}}));
}

TEST(DumpCommand, RunPrintsOneObjectAndOneLineFeed) {
    testing::FakeMachine fake;
    // The same kind of bad byte makes encode fail when it is put straight into a snapshot; here it
    // passes through the collector first, which is where it gets replaced.
    fake.counters->setString("hw.model", "\xff");
    Collector collector(fake.machine());
    std::ostringstream out;
    DumpCommand::run(false, collector, out);
    // The model is decoded with replacement characters, so the dump is valid UTF-8 and printed.
    EXPECT_NE(out.str().find("\"model\": \"\xEF\xBF\xBD\""), std::string::npos);
    EXPECT_EQ(out.str().back(), '\n');

    // The fake has no sensors set up here, and the raw dump still prints the key with an empty
    // object.
    Collector raw(fake.machine());
    std::ostringstream rawOut;
    DumpCommand::run(true, raw, rawOut);
    EXPECT_NE(rawOut.str().find("\"rawSensors\": {}"), std::string::npos);
}

}  // namespace
}  // namespace kelvora
