/*
 * Checks how NetworkReader turns cumulative byte counters into rates per second, first with fake
 * interfaces and then with recorded /proc/net/dev texts. A call with usable counters stores them
 * with its time, and the next one divides the growth by the time between. The recorded tests write
 * an edited recording into a temporary sysroot, sample, write a second edit and sample again, so
 * the Linux parser and the reader are tested together. They cover wrapped, reset, very large and
 * vanished counters.
 */
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/linux_machine.h"
#include "readers/network_reader.h"
#include "support/fake_machine.h"
#include "support/file_contents.h"
#include "support/sysroot_tree.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;

class NetworkReaderTest : public ::testing::Test {
protected:
    // Times are passed in instead of read from a clock, so intervals are exact and the tests never
    // wait.
    TimePoint at(std::chrono::milliseconds t) { return TimePoint(std::chrono::seconds(1'700'000'000)) + t; }

    // Declared before the reader, which is built from it. The reader sees later changes to it,
    // which is how the tests move the counters on.
    testing::FakeInterfaces interfaces;
    NetworkReader reader{interfaces};
};

TEST_F(NetworkReaderTest, FirstCallPrimesThenRatesPerSecond) {
    interfaces.setCounters("en0", 0, 0);
    EXPECT_FALSE(reader.sample(at(0ms)));
    interfaces.setCounters("en0", 1000, 500);
    auto r = reader.sample(at(1000ms));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->down, 1000);
    EXPECT_DOUBLE_EQ(r->up, 500);
    interfaces.setCounters("en0", 2000, 500);
    // The interval is two seconds now, so the 1000 new bytes give 500 per second.
    r = reader.sample(at(3000ms));
    EXPECT_DOUBLE_EQ(r->down, 500);
    EXPECT_DOUBLE_EQ(r->up, 0);
}

TEST_F(NetworkReaderTest, IntervalsOfAFifthOfASecondOrLessGiveNoRateButMove) {
    interfaces.setCounters("en0", 0, 0);
    reader.sample(at(0ms));
    interfaces.setCounters("en0", 100, 0);
    EXPECT_FALSE(reader.sample(at(100ms)));
    // The limit itself is still too short. The call stores its counters and time all the same.
    EXPECT_FALSE(reader.sample(at(300ms)));  // exactly 0.2 s
    interfaces.setCounters("en0", 1100, 0);
    // 1000 bytes over one second. Against the call at 0 ms it would be 1100 bytes over 1.3
    // seconds.
    auto r = reader.sample(at(1300ms));  // measured against the call at 300 ms
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->down, 1000);
}

TEST_F(NetworkReaderTest, ResetForgetsTheCountersSoTheNextCallPrimesAgain) {
    interfaces.setCounters("en0", 0, 0);
    reader.sample(at(0ms));
    reader.reset();
    interfaces.setCounters("en0", 5000, 5000);
    EXPECT_FALSE(reader.sample(at(1000ms))) << "a rate over the gap the reset dropped";
    interfaces.setCounters("en0", 6000, 5500);
    auto r = reader.sample(at(2000ms));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->down, 1000);
    EXPECT_DOUBLE_EQ(r->up, 500);
}

TEST_F(NetworkReaderTest, ClockGoingBackwardsGivesNoRateAndStoresTheCounters) {
    interfaces.setCounters("en0", 0, 0);
    reader.sample(at(5000ms));
    interfaces.setCounters("en0", 700, 0);
    EXPECT_FALSE(reader.sample(at(4000ms)));
    interfaces.setCounters("en0", 900, 0);
    // The baseline is the call at 4000 ms, although an earlier one had a later time: 900 - 700
    // bytes over one second.
    EXPECT_DOUBLE_EQ(reader.sample(at(5000ms))->down, 200);
}

TEST_F(NetworkReaderTest, WrappedThirtyTwoBitCounterCountsItsGrowth) {
    interfaces.countersMayWrapAt32Bits = true;
    interfaces.setCounters("en0", 4294967296u - 296, 10);
    reader.sample(at(0ms));
    // 296 bytes up to 2^32 and 200 after it make 496. This holds just because the flag above says
    // that counters may wrap.
    interfaces.setCounters("en0", 200, 10);
    EXPECT_DOUBLE_EQ(reader.sample(at(1000ms))->down, 496);
}

TEST_F(NetworkReaderTest, OnlyPhysicalInterfacesCount) {
    const std::vector<std::pair<std::string, bool>> names = {
        {"en0", true},       {"en5", true},      {"eth0", true},     {"enp5s0", true},
        {"wlp0s20f3", true}, {"wlan0", true},    {"wwan0", true},    {"lo", false},
        {"lo0", false},      {"utun3", false},   {"bridge0", false}, {"docker0", false},
        {"veth1a2b", false}, {"br-5f3a", false}, {"tun0", false},    {"virbr0", false}};
    for (const auto& [name, counted] : names) EXPECT_EQ(NetworkReader::isCounted(name), counted) << name;

    for (const auto& [name, counted] : names) interfaces.setCounters(name, 0, 0);
    reader.sample(at(0ms));
    uint32_t expected = 0;
    for (const auto& [name, counted] : names) {
        interfaces.setCounters(name, 10, 0);
        expected += counted ? 10 : 0;
    }
    // Seven of the names count, at 10 bytes each, so the sum is 70. Checking it as well as
    // isCounted shows that sample() applies the filter.
    EXPECT_DOUBLE_EQ(reader.sample(at(1000ms))->down, expected);
}

TEST_F(NetworkReaderTest, EntriesThatAreNotLinkLayerWithStatisticsAreSkipped) {
    interfaces.entries =
        std::vector<platform::InterfaceAddress>{{"en0", platform::linkLayerFamily, platform::LinkStatistics{0, 0}},
                                                {"en1", 2, platform::LinkStatistics{0, 0}},
                                                {"en2", platform::linkLayerFamily, std::nullopt}};
    reader.sample(at(0ms));
    // Family 2 is not the link layer, so the 5000 of en1 must not appear. The two en0 entries are
    // not added up either, which would give 400.
    interfaces.entries = std::vector<platform::InterfaceAddress>{
        {"en0", platform::linkLayerFamily, platform::LinkStatistics{100, 0}},
        {"en1", 2, platform::LinkStatistics{5000, 0}},
        {"en2", platform::linkLayerFamily, std::nullopt},
        {"en0", platform::linkLayerFamily, platform::LinkStatistics{300, 0}}};  // the later entry wins
    EXPECT_DOUBLE_EQ(reader.sample(at(1000ms))->down, 300);
}

TEST_F(NetworkReaderTest, NewInterfaceAddsNothingInTheFirstCallThatSeesIt) {
    interfaces.setCounters("en0", 0, 0);
    reader.sample(at(0ms));
    interfaces.setCounters("en0", 100, 0);
    // With no earlier value for en1, its 999999 bytes since it came up would look like traffic of
    // the last second. They are stored as a baseline instead.
    interfaces.setCounters("en1", 999999, 0);
    EXPECT_DOUBLE_EQ(reader.sample(at(1000ms))->down, 100);
}

TEST_F(NetworkReaderTest, FailedOrEmptyListLeavesTheStateAsItWas) {
    interfaces.setCounters("en0", 0, 0);
    reader.sample(at(0ms));
    auto good = interfaces.entries;
    interfaces.entries.reset();
    EXPECT_FALSE(reader.sample(at(1000ms)));
    // An empty list is treated as a failure and not as all interfaces being gone. Storing it would
    // lose the baseline of en0.
    interfaces.entries = std::vector<platform::InterfaceAddress>{};
    EXPECT_FALSE(reader.sample(at(1500ms)));
    interfaces.entries = good;
    interfaces.setCounters("en0", 2000, 0);
    // 2000 bytes over two seconds.
    EXPECT_DOUBLE_EQ(reader.sample(at(2000ms))->down, 1000);  // against the call at 0 ms
}

// Received and sent bytes of one interface in /proc/net/dev; none: its line is gone.
using NetDevEdits = std::map<std::string, std::optional<std::pair<uint64_t, uint64_t>>>;

// The recording's text with the edited interfaces' counters replaced or their lines dropped.
std::string edited(const std::string& text, const NetDevEdits& edits) {
    std::istringstream lines(text);
    std::string result;
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        const auto start = line.find_first_not_of(' ');
        // Names are padded with spaces on the left and end at the colon. The heading lines have no
        // colon and are copied as they are.
        auto edit = colon == std::string::npos ? edits.end() : edits.find(line.substr(start, colon - start));
        if (edit == edits.end()) {
            result += line + "\n";
            continue;
        }
        if (!edit->second) continue;
        std::istringstream fields(line.substr(colon + 1));
        std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
        // Eight receive columns come before the transmit ones, so received bytes are value 0 and
        // sent bytes value 8. A line with too few values makes at() throw and the test fail.
        values.at(0) = std::to_string(edit->second->first);
        values.at(8) = std::to_string(edit->second->second);
        // The line is rebuilt with single spaces in place of the column padding, and its other
        // values are kept.
        result += edit->first + ":";
        for (const auto& v : values) result += " " + v;
        result += "\n";
    }
    return result;
}

// A recorded machine's /proc/net/dev read twice, 10 seconds apart.
struct RecordedInterval {
    const char* name;
    const char* machine;
    const char* arch;  // /proc/sys/kernel/arch; none when null
    // Both sets of edits are applied to the recorded text and not to each other's result. An empty
    // one leaves the recorded counters.
    NetDevEdits before;
    NetDevEdits after;
    double down;
    double up;
};

// GoogleTest finds this by its name and argument type, and prints the case's name when a test
// fails instead of the raw bytes of the struct.
void PrintTo(const RecordedInterval& c, std::ostream* out) { *out << c.name; }

class RecordedNetworkTest : public ::testing::TestWithParam<RecordedInterval> {};

TEST_P(RecordedNetworkTest, RatesOverTenSecondsCountEveryByte) {
    const auto& c = GetParam();
    const std::string recorded = testing::fileContents(std::string(KELVORA_SOURCE_DIR "/tests/fixtures/sysroots/") +
                                                       c.machine + "/proc/net/dev");
    // edited() passes over names that the text does not have, so a misspelled interface would
    // silently test nothing. This stops the test first.
    for (const auto& [name, counters] : c.after) ASSERT_NE(recorded.find(name + ":"), std::string::npos) << name;
    testing::SysrootTree tree;
    // Has to be written before the interfaces are made or read, since the kernel's architecture
    // decides whether a falling counter is a wrap or a reset.
    if (c.arch) tree.write("/proc/sys/kernel/arch", std::string(c.arch) + "\n");
    tree.write("/proc/net/dev", edited(recorded, c.before));
    auto interfaces = platform::linux_machine::makeInterfaceAddresses(tree.sysroot());
    NetworkReader reader(*interfaces);
    const TimePoint start(std::chrono::seconds(1'700'000'000));
    // The first call takes the baseline from the text with the before edits.
    ASSERT_FALSE(reader.sample(start));
    // The same file gets new content while the interfaces object stays, so the second sample has
    // to read it again.
    tree.write("/proc/net/dev", edited(recorded, c.after));
    auto rates = reader.sample(start + 10s);
    ASSERT_TRUE(rates);
    EXPECT_DOUBLE_EQ(rates->down, c.down);
    EXPECT_DOUBLE_EQ(rates->up, c.up);
}

constexpr uint64_t gigabyte = 1'000'000'000;
constexpr uint64_t wrap32 = uint64_t{1} << 32;

// Expected rates are the growth divided by 10 seconds. In the 32-bit wrap, 296 + 200 = 496 bytes
// down give 49.6, and 1000 + 1000 bytes up give 200. Where the before edits are empty, the after
// values are the fixture's recorded counters plus the growth, so changing a fixture means changing
// these numbers. A reset affects just its own direction: the wide counter gives 0 down, while 1000
// bytes up still give 100.
INSTANTIATE_TEST_SUITE_P(
    Intervals, RecordedNetworkTest,
    ::testing::Values(
        // 100 Gbit/s down and 10 Gbit/s up: 125 GB and 12.5 GB between the reads, many times 2^32.
        RecordedInterval{"HundredGigabitLink",
                         "amd-desktop",
                         "x86_64",
                         {},
                         {{"enp5s0", std::pair{4123456789012 + 125 * gigabyte, 87654321098 + 12'500'000'000}}},
                         12.5 * gigabyte,
                         1.25 * gigabyte},
        // A 32-bit kernel's driver counter passes 2^32 - 1 and starts again at 0.
        RecordedInterval{"ThirtyTwoBitCounterWraps",
                         "arm-board",
                         "armv7l",
                         {{"eth0", std::pair{wrap32 - 296, wrap32 - 1000}}},
                         {{"eth0", std::pair{200, 1000}}},
                         49.6,
                         200},
        // A device that started again: its counters went down, which on a 64-bit kernel is no wrap.
        RecordedInterval{"ResetOnSixtyFourBitKernel",
                         "intel-hybrid-laptop",
                         "x86_64",
                         {},
                         {{"wlp0s20f3", std::pair{1000, 100}}},
                         0,
                         0},
        RecordedInterval{
            "ResetWithoutKernelArch", "amd-desktop", nullptr, {}, {{"enp5s0", std::pair{1000, 100}}}, 0, 0},
        // On a 32-bit kernel a counter already past 32 bits is a 64-bit one: going down is a reset.
        RecordedInterval{"WideCounterResetOnThirtyTwoBitKernel",
                         "arm-board",
                         "armv7l",
                         {{"eth0", std::pair{5 * gigabyte, 1000}}},
                         {{"eth0", std::pair{100, 2000}}},
                         0,
                         100},
        // An adapter unplugged between the reads adds nothing; the others still count.
        RecordedInterval{"InterfaceGone",
                         "arm-board",
                         "aarch64",
                         {{"wlan0", std::pair{5000, 5000}}},
                         {{"wlan0", std::nullopt}, {"eth0", std::pair{987654321 + 1000, 12345678 + 500}}},
                         100,
                         50}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvora
