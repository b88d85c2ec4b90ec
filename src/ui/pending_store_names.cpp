/*
 * Turns raw readings into short display texts, choosing the unit by size. Memory is divided by
 * powers of 1024, disk and rates by powers of 1000.
 */
#include "ui/pending_store_names.h"

#include <cmath>
#include <cstdio>

namespace kelvora {

namespace {
std::string printed(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}
std::string whole(double value) { return std::to_string(static_cast<long long>(roundHalfAwayFromZero(value))); }
}  // namespace

std::string symbol(TempUnit unit) { return unit == TempUnit::celsius ? "°C" : "°F"; }
double convert(TempUnit unit, double celsius) { return unit == TempUnit::celsius ? celsius : celsius * 9 / 5 + 32; }

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAwayFromZero(double value) { return std::round(value); }

std::string formatPercent(double fraction) { return whole(fraction * 100) + "%"; }

std::string formatMemory(uint64_t bytes) {
    if (bytes >= (uint64_t{1} << 30)) return printed("%.1fGB", static_cast<double>(bytes) / (1 << 30));
    return whole(static_cast<double>(bytes) / (1 << 20)) + "MB";
}

std::string formatDisk(uint64_t bytes) {
    // 995 billion bytes give "995GB"; 2 trillion reach the 1000 limit and give "2.00TB".
    double g = static_cast<double>(bytes) / 1e9;
    if (g >= 1000) return printed("%.2fTB", g / 1000);
    return whole(g) + "GB";
}

std::string formatRate(double v) {
    // Written as a negation so that NaN ends here too, along with zero and negative rates.
    if (!(v > 0)) return "0 B/s";
    if (v >= 1e6) return printed("%.1f MB/s", v / 1e6);
    if (v >= 1000) return whole(v / 1000) + " KB/s";
    return whole(v) + " B/s";
}

}  // namespace kelvora
