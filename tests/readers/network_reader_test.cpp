#include <gtest/gtest.h>

#include "readers/network_reader.h"
#include "support/fake_machine.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;

class NetworkReaderTest : public ::testing::Test {
protected:
    TimePoint at(std::chrono::milliseconds t) { return TimePoint(std::chrono::seconds(1'700'000'000)) + t; }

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
    r = reader.sample(at(3000ms));
    EXPECT_DOUBLE_EQ(r->down, 500);
    EXPECT_DOUBLE_EQ(r->up, 0);
}

TEST_F(NetworkReaderTest, IntervalsOfAFifthOfASecondOrLessGiveNoRateButMove) {
    interfaces.setCounters("en0", 0, 0);
    reader.sample(at(0ms));
    interfaces.setCounters("en0", 100, 0);
    EXPECT_FALSE(reader.sample(at(100ms)));
    EXPECT_FALSE(reader.sample(at(300ms)));  // exactly 0.2 s
    interfaces.setCounters("en0", 1100, 0);
    auto r = reader.sample(at(1300ms));  // measured against the call at 300 ms
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->down, 1000);
}

TEST_F(NetworkReaderTest, ClockGoingBackwardsGivesNoRateAndStoresTheCounters) {
    interfaces.setCounters("en0", 0, 0);
    reader.sample(at(5000ms));
    interfaces.setCounters("en0", 700, 0);
    EXPECT_FALSE(reader.sample(at(4000ms)));
    interfaces.setCounters("en0", 900, 0);
    EXPECT_DOUBLE_EQ(reader.sample(at(5000ms))->down, 200);
}

TEST_F(NetworkReaderTest, WrappedCounterCountsItsGrowth) {
    interfaces.setCounters("en0", 4294967296u - 296, 10);
    reader.sample(at(0ms));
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
    EXPECT_DOUBLE_EQ(reader.sample(at(1000ms))->down, expected);
}

TEST_F(NetworkReaderTest, EntriesThatAreNotLinkLayerWithStatisticsAreSkipped) {
    interfaces.entries =
        std::vector<platform::InterfaceAddress>{{"en0", platform::linkLayerFamily, platform::LinkStatistics{0, 0}},
                                                {"en1", 2, platform::LinkStatistics{0, 0}},
                                                {"en2", platform::linkLayerFamily, std::nullopt}};
    reader.sample(at(0ms));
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
    interfaces.setCounters("en1", 999999, 0);
    EXPECT_DOUBLE_EQ(reader.sample(at(1000ms))->down, 100);
}

TEST_F(NetworkReaderTest, FailedOrEmptyListLeavesTheStateAsItWas) {
    interfaces.setCounters("en0", 0, 0);
    reader.sample(at(0ms));
    auto good = interfaces.entries;
    interfaces.entries.reset();
    EXPECT_FALSE(reader.sample(at(1000ms)));
    interfaces.entries = std::vector<platform::InterfaceAddress>{};
    EXPECT_FALSE(reader.sample(at(1500ms)));
    interfaces.entries = good;
    interfaces.setCounters("en0", 2000, 0);
    EXPECT_DOUBLE_EQ(reader.sample(at(2000ms))->down, 1000);  // against the call at 0 ms
}

}  // namespace
}  // namespace kelvora
