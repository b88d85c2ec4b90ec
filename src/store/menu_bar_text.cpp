/*
 * Turns the chosen items and the latest snapshot into what the menu bar shows, either as one line
 * of text or as separate figures. Both paths cut the list to three items and take their numbers
 * from reading(), which gives none for a figure that is missing or not finite. They then differ in
 * formatting: piece() makes the parts of the text, figure() the shorter values. They also differ
 * before the first sample, where the text is one fixed string and the figures are dashes.
 */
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
    // Below 1000 everything reads "0"; 35,000 gives "35K" and 1,200,000 gives "1.2M".
    if (v >= 1000000) return formatFixed(v / 1e6, 1) + "M";
    if (v >= 1000) return formatWhole(v / 1000) + "K";
    return "0";
}

// An item's figures as the snapshot has them, in the shown unit: percent for
// usage and memory, degrees in the chosen unit, rpm, watts, and for the
// network the download rate with the upload rate second.
struct Reading {
    double value = 0;
    double second = 0;
};

std::optional<Reading> reading(MenuBarItem item, const MacSnapshot& s, TempUnit unit) {
    // Takes a pointer to the summary's member, so the CPU and GPU cases share the same checks and
    // conversion.
    const auto temperature = [&](auto field) -> std::optional<Reading> {
        if (!s.temperatures) return std::nullopt;
        const auto celsius = finite((*s.temperatures).*field);
        // Checked again after the conversion, which could carry a huge finite value out of range.
        const auto shown = celsius ? finite(convert(unit, *celsius)) : std::nullopt;
        if (shown) return Reading{*shown};
        return std::nullopt;
    };
    switch (item) {
        case MenuBarItem::cpu:
            if (const auto usage = finite(s.cpuUsage)) return Reading{*usage * 100};
            break;
        case MenuBarItem::cpuTemp: return temperature(&TemperatureSummary::cpuAverage);
        case MenuBarItem::gpuTemp: return temperature(&TemperatureSummary::gpu);
        case MenuBarItem::memory:
            // A total of zero counts as no reading, which also keeps it out of the division below.
            if (s.memoryUsed && s.memoryTotal && *s.memoryTotal != 0) {
                const double fraction =
                    std::min(static_cast<double>(*s.memoryUsed) / static_cast<double>(*s.memoryTotal), 1.0);
                // Used memory above the total is capped at 100 percent; 6 of 8 units used give 75.
                return Reading{fraction * 100};
            }
            break;
        case MenuBarItem::fan:
            // Only the first fan is shown, however many the snapshot lists.
            if (s.fans && !s.fans->empty() && std::isfinite(s.fans->front().rpm)) return Reading{s.fans->front().rpm};
            break;
        case MenuBarItem::power:
            if (const auto watts = finite(s.powerWatts)) return Reading{*watts};
            break;
        case MenuBarItem::network: {
            const auto down = finite(s.netDownBytesPerSec), up = finite(s.netUpBytesPerSec);
            // Both rates are needed; with one missing the whole item is left out.
            if (down && up) return Reading{*down, *up};
            break;
        }
    }
    return std::nullopt;
}

std::string piece(MenuBarItem item, Reading r) {
    switch (item) {
        case MenuBarItem::cpu: return store_texts::menuBarCPU(formatWhole(r.value));
        case MenuBarItem::cpuTemp: return store_texts::menuBarCPUTemperature(formatWhole(r.value));
        case MenuBarItem::gpuTemp: return store_texts::menuBarGPUTemperature(formatWhole(r.value));
        case MenuBarItem::memory: return store_texts::menuBarMemory(formatWhole(r.value));
        case MenuBarItem::fan: return store_texts::menuBarFan(formatWhole(r.value));
        case MenuBarItem::power: return store_texts::menuBarPower(formatFixed(r.value, 1));
        case MenuBarItem::network: return store_texts::menuBarNetwork(compactRate(r.value), compactRate(r.second));
    }
    return {};
}

// One decimal while that keeps to two digits before the unit, else whole:
// 6.3 and 12, 2.6k and 12k.
std::string shortNumber(double value) {
    // Decides on the rounded tenths rather than on the value: 9.96 becomes 100 tenths and is
    // written "10", where a plain test against 10 would give "10.0".
    return roundHalfAwayFromZero(value * 10) < 100 ? formatFixed(value, 1) : formatWhole(value);
}

// The network rate in at most four characters: "0", "999K", "1.2M", "12M".
std::string shortRate(double v) {
    // Moves to millions as soon as the rounded thousands reach 1000: 999,600 gives "1.0M" instead
    // of "1000K".
    if (roundHalfAwayFromZero(v / 1000) >= 1000) return shortNumber(v / 1e6) + "M";
    return compactRate(v);
}

MenuBarFigure figure(MenuBarItem item, Reading r) {
    MenuBarFigure f{item, {}, {}, false};
    switch (item) {
        case MenuBarItem::cpu:
        case MenuBarItem::memory: f.value = formatWhole(r.value) + "%"; break;
        case MenuBarItem::cpuTemp:
        case MenuBarItem::gpuTemp: f.value = formatWhole(r.value) + "°"; break;
        case MenuBarItem::fan:
            // Tests the rounded speed, so 999.6 rpm reads "1.0k" and not "1000".
            f.value = roundHalfAwayFromZero(r.value) < 1000 ? formatWhole(r.value) : shortNumber(r.value / 1000) + "k";
            break;
        case MenuBarItem::power: f.value = shortNumber(r.value) + "W"; break;
        case MenuBarItem::network:
            f.value = shortRate(r.value);
            f.upRate = shortRate(r.second);
            break;
    }
    return f;
}

std::vector<MenuBarItem> shownItems(const std::vector<MenuBarItem>& items) {
    // The list may be longer, as the settings load one of any length. The minimum keeps the end
    // iterator inside a shorter one.
    return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(items.size(), 3))};
}

}  // namespace

std::string menuBarText(const std::vector<MenuBarItem>& items, const std::optional<MacSnapshot>& snapshot,
                        TempUnit unit) {
    if (!snapshot) return store_texts::menuBarBeforeFirstSample;
    std::string text;
    for (MenuBarItem item : shownItems(items)) {
        const auto r = reading(item, *snapshot, unit);
        // Skipped before the space is added, so a missing figure leaves no gap in the text.
        if (!r) continue;
        if (!text.empty()) text += ' ';
        text += piece(item, *r);
    }
    // Empty when no item is chosen or none has a reading.
    return text.empty() ? store_texts::menuBarWithoutFigures : text;
}

std::vector<MenuBarFigure> menuBarFigures(const std::vector<MenuBarItem>& items,
                                          const std::optional<MacSnapshot>& snapshot, TempUnit unit) {
    std::vector<MenuBarFigure> figures;
    for (MenuBarItem item : shownItems(items)) {
        if (!snapshot) {
            const std::string dash = store_texts::missingValue;
            // Before the first sample each item holds its place with a dash, the network with one
            // for each direction. Once there is a snapshot, an item without a reading is dropped
            // instead.
            figures.push_back({item, dash, item == MenuBarItem::network ? dash : std::string(), false});
        } else if (const auto r = reading(item, *snapshot, unit)) {
            figures.push_back(figure(item, *r));
        }
    }
    return figures;
}

}  // namespace kelvora
