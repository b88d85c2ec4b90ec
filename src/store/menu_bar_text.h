#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/mac_snapshot.h"
#include "store/menu_bar_item.h"
#include "store/temp_unit.h"

namespace kelvora {

// The menu bar's text for the first three chosen figures, e.g. "CPU 23% 52°".
// Before the first sample "CPU —"; when no chosen figure is present, "kelvora".
std::string menuBarText(const std::vector<MenuBarItem>& items, const std::optional<MacSnapshot>& snapshot,
                        TempUnit unit);

// One of those figures for a picture that has only a few pixels for it: the
// value at most four characters with its unit, "23%", "52°", "2.6k" (rpm),
// "6.3W"; network rates "1.2M" down and "35K" up.
struct MenuBarFigure {
    MenuBarItem item = MenuBarItem::cpu;
    std::string value;     // network: the download rate
    std::string upRate;    // network only
    bool warning = false;  // past its alert threshold: drawn in the warning colour

    bool operator==(const MenuBarFigure&) const = default;
};

// The figures of the same items the text shows, in its order, and missing
// where the text leaves them out. Before the first sample every chosen item
// is there with the missing-value dash, so a picture keeps its shape.
std::vector<MenuBarFigure> menuBarFigures(const std::vector<MenuBarItem>& items,
                                          const std::optional<MacSnapshot>& snapshot, TempUnit unit);

}  // namespace kelvora
