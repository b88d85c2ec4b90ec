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

}  // namespace kelvora
