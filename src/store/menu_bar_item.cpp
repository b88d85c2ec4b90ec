#include "store/menu_bar_item.h"

namespace kelvora {

std::string toString(MenuBarItem item) {
    switch (item) {
        case MenuBarItem::cpu: return "cpu";
        case MenuBarItem::cpuTemp: return "cpuTemp";
        case MenuBarItem::gpuTemp: return "gpuTemp";
        case MenuBarItem::memory: return "memory";
        case MenuBarItem::fan: return "fan";
        case MenuBarItem::power: return "power";
        case MenuBarItem::network: return "network";
    }
    return {};
}

std::optional<MenuBarItem> menuBarItemFromString(const std::string& text) {
    for (MenuBarItem item : allMenuBarItems)
        if (toString(item) == text) return item;
    return std::nullopt;
}

std::string label(MenuBarItem item) {
    switch (item) {
        case MenuBarItem::cpu: return "CPU";
        case MenuBarItem::cpuTemp: return "CPU温度";
        case MenuBarItem::gpuTemp: return "GPU温度";
        case MenuBarItem::memory: return "メモリ";
        case MenuBarItem::fan: return "ファン";
        case MenuBarItem::power: return "電力";
        case MenuBarItem::network: return "通信速度";
    }
    return {};
}

}  // namespace kelvora
