
/*
 * Pins the raw names, display labels and unit arithmetic behind the menu-bar items and temperature
 * units. A raw name must survive the trip through toString and back through its FromString parser,
 * and an unknown name must parse to nullopt, not to a default.
 */
#include <gtest/gtest.h>

#include "store/menu_bar_item.h"
#include "store/temp_unit.h"

namespace kelvora {
namespace {

TEST(MenuBarItem, RawValuesAndLabelsInCaseOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"cpu", "CPU"},    {"cpuTemp", "CPU温度"}, {"gpuTemp", "GPU温度"},  {"memory", "メモリ"},
        {"fan", "ファン"}, {"power", "電力"},      {"network", "通信速度"},
    };
    std::vector<std::pair<std::string, std::string>> actual;
    // The whole list is compared at once, so a reordered, added or dropped item fails just as
    // changed text does.
    for (MenuBarItem item : allMenuBarItems) {
        actual.emplace_back(toString(item), label(item));
        EXPECT_EQ(menuBarItemFromString(toString(item)), item);
    }
    EXPECT_EQ(actual, expected);
    // Parsing goes by raw value, here "cpu", so the label "CPU" is refused.
    EXPECT_EQ(menuBarItemFromString("CPU"), std::nullopt);
    EXPECT_EQ(menuBarItemFromString(""), std::nullopt);
}

TEST(TempUnit, RawValuesLabelsAndSymbols) {
    EXPECT_EQ(toString(TempUnit::celsius), "celsius");
    EXPECT_EQ(toString(TempUnit::fahrenheit), "fahrenheit");
    EXPECT_EQ(tempUnitFromString("fahrenheit"), TempUnit::fahrenheit);
    EXPECT_EQ(tempUnitFromString("kelvin"), std::nullopt);
    EXPECT_EQ(label(TempUnit::celsius), "摂氏");
    EXPECT_EQ(label(TempUnit::fahrenheit), "華氏");
    EXPECT_EQ(symbol(TempUnit::celsius), "°C");
    EXPECT_EQ(symbol(TempUnit::fahrenheit), "°F");
}

TEST(TempUnit, Convert) {
    EXPECT_EQ(convert(TempUnit::celsius, 51.5), 51.5);
    // 51.5 * 9 / 5 + 32 = 124.7, which has no exact binary form, so only this case allows a few
    // units of rounding error.
    EXPECT_DOUBLE_EQ(convert(TempUnit::fahrenheit, 51.5), 124.7);
    EXPECT_EQ(convert(TempUnit::fahrenheit, -40), -40);
    EXPECT_EQ(convert(TempUnit::fahrenheit, 100), 212);
}

}  // namespace
}  // namespace kelvora
