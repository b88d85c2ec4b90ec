#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelvora::platform {

// Cumulative ticks of one logical CPU, in the kernel's order.
struct CPUTicks {
    enum : size_t { user = 0, system = 1, idle = 2, nice = 3 };
    std::array<uint32_t, 4> ticks{};
};

// The page counts of the 64-bit virtual-memory statistics that the memory figure uses.
struct VMStatistics64 {
    uint64_t wire_count = 0;
    uint64_t internal_page_count = 0;
    uint64_t purgeable_count = 0;
    uint64_t compressor_page_count = 0;
};

// The host interface: per-CPU load, VM statistics, page size and physical memory.
class MachHost {
public:
    virtual ~MachHost() = default;

    // Per CPU in index order; absent when the call fails or returns no data.
    virtual std::optional<std::vector<CPUTicks>> processorLoadInfo() = 0;
    virtual std::optional<VMStatistics64> vmStatistics64() = 0;
    virtual uint64_t pageSize() = 0;
    virtual uint64_t physicalMemory() = 0;
};

}  // namespace kelvora::platform
