/*
 * Combines the host's page counts with two sysctl values into one memory reading. Without the page
 * counts there is no reading, while a failed pressure or swap query leaves only its own field
 * absent.
 */
#include "readers/memory_reader.h"

#include <cstring>

#include "readers/sysctl.h"

namespace kelvora {

namespace {

// A failed query becomes 0, which matches no case and so gives no pressure, as does an unlisted
// level.
std::optional<MemoryPressure> pressure(platform::SystemCounters& counters) {
    switch (sysctlInt(counters, "kern.memorystatus_vm_pressure_level").value_or(0)) {
        case 1: return MemoryPressure::normal;
        case 2: return MemoryPressure::warning;
        case 4: return MemoryPressure::critical;
        default: return std::nullopt;
    }
}

// vm.swapusage: total, available and used bytes (unsigned 64-bit), page size, encrypted flag.
std::optional<uint64_t> swapUsed(platform::SystemCounters& counters) {
    uint8_t record[32] = {};
    size_t length = sizeof record;
    if (!counters.sysctlByName("vm.swapusage", record, &length)) return std::nullopt;
    uint64_t used = 0;
    // The used figure follows two 8-byte values, hence offset 16; memcpy avoids an unaligned or
    // wrongly typed read of the byte buffer.
    std::memcpy(&used, record + 16, sizeof used);
    return used;
}

}  // namespace

std::optional<MemoryReading> readMemory(platform::SystemCounters& counters, platform::MachHost& host) {
    auto vm = host.vmStatistics64();
    if (!vm) return std::nullopt;
    const uint64_t pageSize = host.pageSize();
    // More purgeable than internal pages would wrap around; that part counts as none.
    const uint64_t internal =
        vm->internal_page_count > vm->purgeable_count ? vm->internal_page_count - vm->purgeable_count : 0;
    // With 100 wired, 300 internal, 50 purgeable and 40 compressor pages, 100 + 250 + 40 = 390
    // pages are used.
    const uint64_t usedPages = vm->wire_count + internal + vm->compressor_page_count;

    MemoryReading reading;
    reading.used = usedPages * pageSize;
    reading.pressure = pressure(counters);
    reading.swap = swapUsed(counters);
    reading.total = host.physicalMemory();
    return reading;
}

}  // namespace kelvora
