/*
 * Reads the kernel's interface table line by line: the name stands before the first colon, the
 * counters after it, and two of those are kept. Whether counters may wrap is not worked out here;
 * the caller's answer is copied into each entry.
 */
#include "platform/linux/procfs/proc_net_dev.h"

#include "platform/linux/files/kernel_text.h"

namespace kelvora::platform {

std::vector<InterfaceAddress> parseProcNetDev(std::string_view text, bool countersMayWrapAt32Bits) {
    // "  eth0: rx_bytes rx_packets ... (8 receive columns) tx_bytes ..."
    constexpr size_t rxBytes = 0, txBytes = 8, columns = 16;
    std::vector<InterfaceAddress> entries;
    while (!text.empty()) {
        std::string_view line = kernel_text::nextLine(text);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;  // the two heading lines
        const std::string_view name = kernel_text::trim(line.substr(0, colon));
        if (name.empty() || name.find_first_of(" \t|") != std::string_view::npos) continue;
        // Cutting at the colon also handles a number that follows it without a space, as in
        // "eth0:123".
        std::string_view rest = line.substr(colon + 1);
        uint64_t values[columns] = {};
        size_t count = 0;
        bool valid = true;
        for (std::string_view field = kernel_text::nextField(rest); !field.empty() && valid;
             field = kernel_text::nextField(rest)) {
            auto number = kernel_text::parseInteger(field);
            valid = number && *number >= 0;
            // Fields past the sixteenth are checked and counted but not stored, so a longer line
            // is accepted without overrunning the array.
            if (valid && count < columns) values[count] = static_cast<uint64_t>(*number);
            ++count;
        }
        if (!valid || count < columns) continue;
        entries.push_back({std::string(name), linkLayerFamily,
                           LinkStatistics{values[rxBytes], values[txBytes], countersMayWrapAt32Bits}});
    }
    return entries;
}

}  // namespace kelvora::platform
