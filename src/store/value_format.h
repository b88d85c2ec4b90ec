#pragma once

#include <cstdint>
#include <string>

// The short texts the popover and the menu bar show. Figures that are not
// finite count as missing and print as "—".
namespace kelvora {

// Nearest whole number, halves away from zero (2.5 -> 3, -0.5 -> -1).
double roundHalfAwayFromZero(double value);

// The value so rounded, as a plain decimal integer without grouping; never "-0".
std::string formatWhole(double value);
// printf's "%.<decimals>f" as in the C locale: always a decimal point.
std::string formatFixed(double value, int decimals);

std::string formatPercent(double fraction);     // 0.456 -> "46%"
std::string formatMemory(uint64_t bytes);       // binary units: "512MB", "16.0GB"
std::string formatDisk(uint64_t bytes);         // decimal units: "494GB", "2.00TB"
std::string formatRate(double bytesPerSecond);  // decimal units: "0 B/s", "12 KB/s", "1.5 MB/s"

}  // namespace kelvora
