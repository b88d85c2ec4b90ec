#include <limits>

#include <gtest/gtest.h>

#include "store/menu_bar_text.h"

namespace kelvora {
namespace {

using enum MenuBarItem;

MacSnapshot withCPU(double usage, std::optional<double> average) {
    MacSnapshot s;
    s.cpuUsage = usage;
    if (average) {
        s.temperatures = TemperatureSummary{};
        s.temperatures->cpuAverage = average;
    }
    return s;
}

MacSnapshot withNetwork(double down, double up) {
    MacSnapshot s;
    s.netDownBytesPerSec = down;
    s.netUpBytesPerSec = up;
    return s;
}

MacSnapshot withMemory(uint64_t used, uint64_t total) {
    MacSnapshot s;
    s.memoryUsed = used;
    s.memoryTotal = total;
    return s;
}

TEST(MenuBarText, BeforeTheFirstSampleWhateverTheItems) {
    EXPECT_EQ(menuBarText({cpu, cpuTemp}, std::nullopt, TempUnit::celsius), "CPU —");
    EXPECT_EQ(menuBarText({network}, std::nullopt, TempUnit::celsius), "CPU —");
    EXPECT_EQ(menuBarText({}, std::nullopt, TempUnit::fahrenheit), "CPU —");
}

TEST(MenuBarText, CPUAndTemperatureInEitherUnit) {
    const MacSnapshot s = withCPU(0.234, 51.5);
    EXPECT_EQ(menuBarText({cpu, cpuTemp}, s, TempUnit::celsius), "CPU 23% 52°");
    EXPECT_EQ(menuBarText({cpu, cpuTemp}, s, TempUnit::fahrenheit), "CPU 23% 125°");  // 124.7
    EXPECT_EQ(menuBarText({cpuTemp, cpu}, s, TempUnit::celsius), "52° CPU 23%");      // item order kept
}

TEST(MenuBarText, OnlyTheFirstThreeItemsCount) {
    MacSnapshot s = withCPU(0.5, 40);
    s.powerWatts = 6.25;
    s.fans = std::vector<FanReading>{{1849.5, 6000}, {1200, std::nullopt}};
    EXPECT_EQ(menuBarText({fan, power, cpu, cpuTemp}, s, TempUnit::celsius), "1850rpm 6.2W CPU 50%");
    // A missing figure does not make room for the fourth.
    EXPECT_EQ(menuBarText({gpuTemp, power, cpu, cpuTemp}, s, TempUnit::celsius), "6.2W CPU 50%");
}

TEST(MenuBarText, NothingToShowGivesTheName) {
    EXPECT_EQ(menuBarText({cpuTemp}, withCPU(0.2, std::nullopt), TempUnit::celsius), "kelvora");
    EXPECT_EQ(menuBarText({}, withCPU(0.2, 40), TempUnit::celsius), "kelvora");
    MacSnapshot fanless;
    fanless.fans = std::vector<FanReading>{};
    EXPECT_EQ(menuBarText({fan, gpuTemp, memory}, fanless, TempUnit::celsius), "kelvora");
}

TEST(MenuBarText, EachPiece) {
    MacSnapshot warmGPU;
    warmGPU.temperatures = TemperatureSummary{};
    warmGPU.temperatures->gpu = 48.4;
    MacSnapshot watts;
    watts.powerWatts = 6.34;
    const struct {
        MenuBarItem item;
        MacSnapshot snapshot;
        std::string expected;
    } cases[] = {
        {gpuTemp, warmGPU, "GPU 48°"},
        {power, watts, "6.3W"},
        {memory, withMemory(3, 4), "メモリ 75%"},
        {memory, withMemory(9, 4), "メモリ 100%"},
        {memory, withMemory(9, 0), "kelvora"},
        {network, withNetwork(999, 0), "↓0 ↑0"},
        {network, withNetwork(1500, 2.5e6), "↓2K ↑2.5M"},
        {network, withNetwork(-3, 999'999), "↓0 ↑1000K"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menuBarText({c.item}, c.snapshot, TempUnit::celsius), c.expected) << toString(c.item);
}

TEST(MenuBarText, NetworkNeedsBothRates) {
    MacSnapshot s = withNetwork(1500, 0);
    s.netUpBytesPerSec.reset();
    EXPECT_EQ(menuBarText({network}, s, TempUnit::celsius), "kelvora");
}

TEST(MenuBarText, NonFiniteFiguresCountAsMissing) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    MacSnapshot s = withCPU(nan, inf);
    s.temperatures->gpu = -inf;
    s.powerWatts = nan;
    s.fans = std::vector<FanReading>{{nan, std::nullopt}};
    s.netDownBytesPerSec = inf;
    s.netUpBytesPerSec = 10;
    for (MenuBarItem item : allMenuBarItems) {
        if (item == memory) continue;
        EXPECT_EQ(menuBarText({item}, s, TempUnit::fahrenheit), "kelvora") << toString(item);
    }
    // A finite Celsius figure too large for Fahrenheit overflows to infinity.
    EXPECT_EQ(menuBarText({cpuTemp}, withCPU(0, 1e308), TempUnit::fahrenheit), "kelvora");
}

}  // namespace
}  // namespace kelvora
