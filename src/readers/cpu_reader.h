#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/mac_snapshot.h"
#include "platform/mach_host.h"
#include "platform/system_counters.h"

namespace kelvora {

// Busy fractions per logical CPU, in total and per performance level, each over
// the time since the previous call.
class CPUReader {
public:
    struct Level {
        std::string name;
        int64_t count = 0;
    };

    struct Sample {
        double total = 0;  // meaningless while perCPU is absent
        std::optional<std::vector<double>> perCPU;
        std::optional<std::vector<CPUCoreGroup>> groups;
    };

    CPUReader(platform::SystemCounters& counters, platform::MachHost& host);

    Sample sample();
    const std::vector<Level>& levels() const { return levels_; }

private:
    platform::MachHost& host_;
    std::optional<std::vector<platform::CPUTicks>> previous_;
    std::vector<Level> levels_;
};

}  // namespace kelvora
