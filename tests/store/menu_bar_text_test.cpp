/*
 * Checks how a snapshot, a list of chosen items and a temperature unit become the menu-bar text
 * and the shorter figures for small pictures. The builders fill only the fields a case needs, so
 * the rest stay unset and count as missing. Two fallbacks differ: "CPU —" appears before any
 * sample exists, while "kelvora" appears when a sample exists but none of the chosen items has a
 * value. Text and figures share item order, the three-item limit and the treatment of missing
 * values, but round large values differently.
 */
#include <limits>

#include <gtest/gtest.h>

#include "store/menu_bar_text.h"

namespace kelvora {
namespace {

using enum MenuBarItem;

// Without an average, temperatures itself stays unset, so a test that later writes through
// s.temperatures-> must pass one here.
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
    // The absent snapshot decides before the items do: network alone, or no item at all, still
    // gives the CPU placeholder.
    EXPECT_EQ(menuBarText({network}, std::nullopt, TempUnit::celsius), "CPU —");
    EXPECT_EQ(menuBarText({}, std::nullopt, TempUnit::fahrenheit), "CPU —");
}

TEST(MenuBarText, CPUAndTemperatureInEitherUnit) {
    const MacSnapshot s = withCPU(0.234, 51.5);
    EXPECT_EQ(menuBarText({cpu, cpuTemp}, s, TempUnit::celsius), "CPU 23% 52°");
    // Conversion comes before rounding: 51.5 becomes 124.7 and then 125. Rounding first would
    // convert 52 to 125.6 and show 126.
    EXPECT_EQ(menuBarText({cpu, cpuTemp}, s, TempUnit::fahrenheit), "CPU 23% 125°");  // 124.7
    EXPECT_EQ(menuBarText({cpuTemp, cpu}, s, TempUnit::celsius), "52° CPU 23%");      // item order kept
}

TEST(MenuBarText, OnlyTheFirstThreeItemsCount) {
    MacSnapshot s = withCPU(0.5, 40);
    s.powerWatts = 6.25;
    s.fans = std::vector<FanReading>{{1849.5, 6000}, {1200, std::nullopt}};
    // The limit counts chosen items, so cpuTemp in fourth place is dropped although its 40 is
    // known. The two fans are not averaged, which would give 1525rpm, and the tie 6.25 prints as
    // 6.2.
    EXPECT_EQ(menuBarText({fan, power, cpu, cpuTemp}, s, TempUnit::celsius), "1850rpm 6.2W CPU 50%");
    // A missing figure does not make room for the fourth.
    EXPECT_EQ(menuBarText({gpuTemp, power, cpu, cpuTemp}, s, TempUnit::celsius), "6.2W CPU 50%");
}

TEST(MenuBarText, NothingToShowGivesTheName) {
    EXPECT_EQ(menuBarText({cpuTemp}, withCPU(0.2, std::nullopt), TempUnit::celsius), "kelvora");
    EXPECT_EQ(menuBarText({}, withCPU(0.2, 40), TempUnit::celsius), "kelvora");
    MacSnapshot fanless;
    // A present but empty fan list has no reading to show and must end like an unset one.
    fanless.fans = std::vector<FanReading>{};
    EXPECT_EQ(menuBarText({fan, gpuTemp, memory}, fanless, TempUnit::celsius), "kelvora");
}

TEST(MenuBarText, EachPiece) {
    MacSnapshot warmGPU;
    warmGPU.temperatures = TemperatureSummary{};
    warmGPU.temperatures->gpu = 48.4;
    MacSnapshot watts;
    watts.powerWatts = 6.34;
    // Memory above its total is capped at 100%, and a total of zero gives no figure, so no
    // division by it shows up. Rates pick their unit before rounding: 999 stays below the first
    // threshold and shows 0, while 999'999 is still under a million and rounds to 1000K. A
    // negative rate shows as 0.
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
    // The download rate remains set, so this proves that one rate alone is dropped instead of
    // being shown with a blank or zero partner.
    s.netUpBytesPerSec.reset();
    EXPECT_EQ(menuBarText({network}, s, TempUnit::celsius), "kelvora");
}

TEST(MenuBarText, NonFiniteFiguresCountAsMissing) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    MacSnapshot s = withCPU(nan, inf);
    // Writing through temperatures is valid here because withCPU created it for the infinite
    // average.
    s.temperatures->gpu = -inf;
    s.powerWatts = nan;
    s.fans = std::vector<FanReading>{{nan, std::nullopt}};
    s.netDownBytesPerSec = inf;
    // One rate is finite on purpose: the infinite one must be enough to hide the pair.
    s.netUpBytesPerSec = 10;
    for (MenuBarItem item : allMenuBarItems) {
        // Memory is given as integer byte counts, which cannot hold NaN or infinity.
        if (item == memory) continue;
        EXPECT_EQ(menuBarText({item}, s, TempUnit::fahrenheit), "kelvora") << toString(item);
    }
    // A finite Celsius figure too large for Fahrenheit overflows to infinity.
    EXPECT_EQ(menuBarText({cpuTemp}, withCPU(0, 1e308), TempUnit::fahrenheit), "kelvora");
}

// The figures a small picture draws: each says what it is by its item, and no
// value is longer than four characters, whatever its size.
TEST(MenuBarFigures, ShortValuesPerItem) {
    MacSnapshot s = withCPU(0.234, 51.5);
    s.temperatures->gpu = 48.4;
    s.memoryUsed = 3;
    s.memoryTotal = 4;
    const auto fanAt = [](double rpm) {
        MacSnapshot f;
        f.fans = std::vector<FanReading>{{rpm, std::nullopt}};
        return f;
    };
    const auto powerAt = [](double watts) {
        MacSnapshot p;
        p.powerWatts = watts;
        return p;
    };
    // Here the unit follows the rounded value, unlike in the text: 999.5 rpm becomes 1.0k, and
    // 999'999 bytes per second becomes 1.0M where the text says 1000K. The decimal goes once the
    // value would reach ten, so 9960 rpm is 10k and not 10.0k, which keeps within four characters.
    // Only network fills upRate.
    const struct {
        MenuBarItem item;
        MacSnapshot snapshot;
        std::string value, upRate;
    } cases[] = {
        {cpu, s, "23%", ""},
        {memory, s, "75%", ""},
        {memory, withMemory(9, 4), "100%", ""},
        {cpuTemp, s, "52°", ""},
        {gpuTemp, s, "48°", ""},
        {fan, fanAt(2650), "2.6k", ""},
        {fan, fanAt(999.4), "999", ""},
        {fan, fanAt(999.5), "1.0k", ""},
        {fan, fanAt(9960), "10k", ""},
        {fan, fanAt(12400), "12k", ""},
        {power, powerAt(6.34), "6.3W", ""},
        {power, powerAt(12.4), "12W", ""},
        {power, powerAt(123), "123W", ""},
        {network, withNetwork(999, 0), "0", "0"},
        {network, withNetwork(1500, 2.5e6), "2K", "2.5M"},
        {network, withNetwork(999'999, 12.34e6), "1.0M", "12M"},
        {network, withNetwork(125e6, 999'400), "125M", "999K"},
    };
    for (const auto& c : cases) {
        const auto figures = menuBarFigures({c.item}, c.snapshot, TempUnit::celsius);
        // The size is asserted first because indexing an empty vector is undefined.
        ASSERT_EQ(figures.size(), 1u) << toString(c.item);
        EXPECT_EQ(figures[0], (MenuBarFigure{c.item, c.value, c.upRate, false})) << toString(c.item);
    }
    EXPECT_EQ(menuBarFigures({cpuTemp}, s, TempUnit::fahrenheit)[0].value, "125°");
}

// The same figures as the text, in its order; missing ones are left out, and
// before the first sample every chosen item waits with a dash.
TEST(MenuBarFigures, FollowTheText) {
    MacSnapshot s = withCPU(0.5, 40);
    s.powerWatts = 6.25;
    const auto items = [](const std::vector<MenuBarFigure>& figures) {
        std::vector<MenuBarItem> out;
        for (const auto& f : figures) out.push_back(f.item);
        return out;
    };
    // gpuTemp has no reading yet still uses up one of the three places, so cpu in fourth place
    // stays out.
    EXPECT_EQ(items(menuBarFigures({cpuTemp, gpuTemp, power, cpu}, s, TempUnit::celsius)),
              (std::vector<MenuBarItem>{cpuTemp, power}));
    EXPECT_TRUE(menuBarFigures({}, s, TempUnit::celsius).empty());
    // The limit holds before the first sample too, so fan gets no dash. Network carries a second
    // dash for its upload rate.
    EXPECT_EQ(
        menuBarFigures({cpu, network, memory, fan}, std::nullopt, TempUnit::celsius),
        (std::vector<MenuBarFigure>{{cpu, "—", "", false}, {network, "—", "—", false}, {memory, "—", "", false}}));
}

}  // namespace
}  // namespace kelvora
