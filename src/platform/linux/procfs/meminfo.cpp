/*
 * Picks four figures out of the kernel's memory listing in a single pass. Meminfo::parse splits
 * each line at its colon and hands the remainder to lineValue, which turns it into bytes or
 * nothing.
 */
#include "platform/linux/procfs/meminfo.h"

#include <limits>

#include "platform/linux/files/kernel_text.h"

namespace kelvora::platform {

namespace {

std::optional<uint64_t> lineValue(std::string_view rest) {
    std::string_view number = kernel_text::nextField(rest);
    std::string_view unit = kernel_text::nextField(rest);
    if (!kernel_text::nextField(rest).empty()) return std::nullopt;
    auto value = kernel_text::parseInteger(number);
    if (!value || *value < 0) return std::nullopt;
    const auto v = static_cast<uint64_t>(*value);
    if (unit.empty()) return v;
    // The limit is tested by division beforehand, as the multiplication below would wrap around to
    // a small figure.
    if (unit != "kB" || v > std::numeric_limits<uint64_t>::max() / 1024) return std::nullopt;
    return v * 1024;
}

}  // namespace

Meminfo Meminfo::parse(std::string_view text) {
    Meminfo m;
    int found = 0;
    while (!text.empty() && found < 4) {
        std::string_view line = kernel_text::nextLine(text);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        std::optional<uint64_t>* target = name == "MemTotal"       ? &m.memTotal
                                          : name == "MemAvailable" ? &m.memAvailable
                                          : name == "SwapTotal"    ? &m.swapTotal
                                          : name == "SwapFree"     ? &m.swapFree
                                                                   : nullptr;
        // A figure already read is kept: a repeated name neither overwrites it nor counts towards
        // the four that end the loop.
        if (!target || *target) continue;
        *target = lineValue(line.substr(colon + 1));
        ++found;
    }
    return m;
}

}  // namespace kelvora::platform
