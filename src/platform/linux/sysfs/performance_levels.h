#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/files/sysroot.h"

namespace kelvora::platform {

// The processor's performance levels, numbered the way the CPU reader walks them:
// it hands the last level CPU 0 upward, so levels are ordered by first CPU,
// highest first, and each level is one contiguous range of CPUs.
struct PerformanceLevel {
    std::string name;
    int64_t count = 0;
};

// Intel hybrid parts name their core types (cpu_core, cpu_atom); other parts with
// mixed cores, ARM ones mostly, differ in cpu_capacity. A layout that cannot be
// walked that way, or a uniform processor, gives one level of all CPUs; a machine
// whose CPUs cannot be listed gives none.
std::vector<PerformanceLevel> readPerformanceLevels(const Sysroot& root);

}  // namespace kelvora::platform
