#pragma once

#include <array>
#include <optional>
#include <string>

namespace kelvora {

// A figure that can be shown in the menu bar. The order of the cases is the
// order the menu bar sorts them into.
enum class MenuBarItem { cpu, cpuTemp, gpuTemp, memory, fan, power, network };

inline constexpr std::array<MenuBarItem, 7> allMenuBarItems{
    MenuBarItem::cpu, MenuBarItem::cpuTemp, MenuBarItem::gpuTemp, MenuBarItem::memory,
    MenuBarItem::fan, MenuBarItem::power,   MenuBarItem::network,
};

// The raw value, which is also the persisted form ("cpuTemp").
std::string toString(MenuBarItem item);
std::optional<MenuBarItem> menuBarItemFromString(const std::string& text);

// The label the settings window shows ("CPU温度").
std::string label(MenuBarItem item);

}  // namespace kelvora
