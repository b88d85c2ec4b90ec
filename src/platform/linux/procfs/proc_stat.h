#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/mach_host.h"

namespace kelvora::platform {

// The per-CPU lines ("cpuN ...") of /proc/stat.
struct ProcStat {
    std::vector<unsigned> cpuIDs;    // N of each line, in file order
    std::vector<CPUTicks> cpuTicks;  // the same lines as the four Mach tick counters

    // Absent when there is no per-CPU line or one of them is malformed.
    static std::optional<ProcStat> parse(std::string_view text);
};

}  // namespace kelvora::platform
