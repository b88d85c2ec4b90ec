/*
 * Maps menu bar items to their stored names and to the labels shown. Reading a name back searches
 * the items through toString(), so each name is spelled in one place.
 */
#include "store/menu_bar_item.h"

#include "store/store_texts.h"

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
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new item is not handled.
    return {};
}

std::optional<MenuBarItem> menuBarItemFromString(const std::string& text) {
    // An item must be in allMenuBarItems to be found here. The match is exact, so "CPU" gives
    // none.
    for (MenuBarItem item : allMenuBarItems)
        if (toString(item) == text) return item;
    return std::nullopt;
}

std::string label(MenuBarItem item) {
    switch (item) {
        case MenuBarItem::cpu: return store_texts::cpuItem;
        case MenuBarItem::cpuTemp: return store_texts::cpuTempItem;
        case MenuBarItem::gpuTemp: return store_texts::gpuTempItem;
        case MenuBarItem::memory: return store_texts::memoryItem;
        case MenuBarItem::fan: return store_texts::fanItem;
        case MenuBarItem::power: return store_texts::powerItem;
        case MenuBarItem::network: return store_texts::networkItem;
    }
    return {};
}

}  // namespace kelvora
