/*
 * Turns raw figures into short display texts. The formatters scale the value, choose a unit by
 * size where there are several, and leave the digits to formatWhole or formatFixed. Both end in
 * to_chars, which ignores the locale.
 */
#include "store/value_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "store/store_texts.h"

namespace kelvora {

double roundHalfAwayFromZero(double value) { return std::round(value); }

std::string formatWhole(double value) {
    // Adding 0.0 turns a rounded -0 into 0.
    return formatFixed(roundHalfAwayFromZero(value) + 0.0, 0);
}

std::string formatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return store_texts::missingValue;
    // Not printf: Qt adopts the user's locale, which may write a decimal comma.
    // The longest finite double has 309 digits before the point.
    std::string text(static_cast<size_t>(320 + std::max(decimals, 0)), '\0');
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return {};
    // to_chars writes no terminator, so the length comes from the end pointer it returns.
    text.resize(static_cast<size_t>(end - text.data()));
    return text;
}

std::string formatPercent(double fraction) {
    // Without this check the missing-value dash would come back with a percent sign after it.
    if (!std::isfinite(fraction)) return store_texts::missingValue;
    return formatWhole(fraction * 100) + "%";
}

std::string formatMemory(uint64_t bytes) {
    constexpr uint64_t gibibyte = uint64_t{1} << 30;
    constexpr uint64_t mebibyte = uint64_t{1} << 20;
    if (bytes >= gibibyte) return formatFixed(static_cast<double>(bytes) / gibibyte, 1) + "GB";
    return formatWhole(static_cast<double>(bytes) / mebibyte) + "MB";
}

std::string formatDisk(uint64_t bytes) {
    // 2,000,000,000,000 bytes give g = 2000, printed as "2.00TB".
    const double g = static_cast<double>(bytes) / 1e9;
    if (g >= 1000) return formatFixed(g / 1000, 2) + "TB";
    return formatWhole(g) + "GB";
}

std::string formatRate(double v) {
    // Checked before the sign, or minus infinity would print as "0 B/s" instead of the dash.
    if (!std::isfinite(v)) return store_texts::missingValue;
    if (v <= 0) return "0 B/s";
    if (v >= 1000000) return formatFixed(v / 1e6, 1) + " MB/s";
    if (v >= 1000) return formatWhole(v / 1000) + " KB/s";
    return formatWhole(v) + " B/s";
}

}  // namespace kelvora
