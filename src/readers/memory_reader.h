/*
 * Holds one memory reading, in bytes, whose pressure and swap can each be absent on their own, and
 * declares the function that takes it.
 */
#pragma once

#include <cstdint>
#include <optional>

#include "model/mac_snapshot.h"
#include "platform/mach_host.h"
#include "platform/system_counters.h"

namespace kelvora {

struct MemoryReading {
    uint64_t used = 0;
    uint64_t total = 0;
    std::optional<MemoryPressure> pressure;
    std::optional<uint64_t> swap;
};

std::optional<MemoryReading> readMemory(platform::SystemCounters& counters, platform::MachHost& host);

}  // namespace kelvora
