#include "store/menu_bar_text.h"

#include <algorithm>
#include <cmath>

#include "store/store_texts.h"
#include "store/value_format.h"

namespace kelvora {

namespace {

// A figure counts only when it is there and finite.
std::optional<double> finite(std::optional<double> value) {
    if (value && std::isfinite(*value)) return value;
    return std::nullopt;
}

// The network piece's short rate: "0", "35K", "1.2M".
std::string compactRate(double v) {
    if (v >= 1000000) return formatFixed(v / 1e6, 1) + "M";
    if (v >= 1000) return formatWhole(v / 1000) + "K";
    return "0";
}

std::optional<std::string> piece(MenuBarItem item, const MacSnapshot& s, TempUnit unit) {
    const auto temperature = [&](auto field) -> std::optional<double> {
        if (!s.temperatures) return std::nullopt;
        const auto celsius = finite((*s.temperatures).*field);
        return celsius ? finite(convert(unit, *celsius)) : std::nullopt;
    };
    switch (item) {
        case MenuBarItem::cpu:
            if (const auto usage = finite(s.cpuUsage)) return store_texts::menuBarCPU(formatWhole(*usage * 100));
            break;
        case MenuBarItem::cpuTemp:
            if (const auto t = temperature(&TemperatureSummary::cpuAverage))
                return store_texts::menuBarCPUTemperature(formatWhole(*t));
            break;
        case MenuBarItem::gpuTemp:
            if (const auto t = temperature(&TemperatureSummary::gpu))
                return store_texts::menuBarGPUTemperature(formatWhole(*t));
            break;
        case MenuBarItem::memory:
            if (s.memoryUsed && s.memoryTotal && *s.memoryTotal != 0) {
                const double fraction =
                    std::min(static_cast<double>(*s.memoryUsed) / static_cast<double>(*s.memoryTotal), 1.0);
                return store_texts::menuBarMemory(formatWhole(fraction * 100));
            }
            break;
        case MenuBarItem::fan:
            if (s.fans && !s.fans->empty() && std::isfinite(s.fans->front().rpm))
                return store_texts::menuBarFan(formatWhole(s.fans->front().rpm));
            break;
        case MenuBarItem::power:
            if (const auto watts = finite(s.powerWatts)) return store_texts::menuBarPower(formatFixed(*watts, 1));
            break;
        case MenuBarItem::network: {
            const auto down = finite(s.netDownBytesPerSec), up = finite(s.netUpBytesPerSec);
            if (down && up) return store_texts::menuBarNetwork(compactRate(*down), compactRate(*up));
            break;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string menuBarText(const std::vector<MenuBarItem>& items, const std::optional<MacSnapshot>& snapshot,
                        TempUnit unit) {
    if (!snapshot) return store_texts::menuBarBeforeFirstSample;
    std::string text;
    const size_t shown = std::min<size_t>(items.size(), 3);
    for (size_t i = 0; i < shown; ++i) {
        const auto next = piece(items[i], *snapshot, unit);
        if (!next) continue;
        if (!text.empty()) text += ' ';
        text += *next;
    }
    return text.empty() ? store_texts::menuBarWithoutFigures : text;
}

}  // namespace kelvora
