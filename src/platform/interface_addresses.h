#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::platform {

inline constexpr int linkLayerFamily = 18;  // AF_LINK

// The link-level statistics record attached to a link-layer address entry:
// cumulative byte counters, taken whole.
struct LinkStatistics {
    uint64_t ibytes = 0;
    uint64_t obytes = 0;
    // The counters may be 32-bit ones that start again at 0 past 2^32 - 1 (a
    // 32-bit kernel's drivers). Otherwise a counter that goes down was reset.
    bool mayWrapAt32Bits = false;
};

struct InterfaceAddress {
    std::string name;
    int family = 0;
    std::optional<LinkStatistics> statistics;
};

// getifaddrs: every address entry of every interface.
class InterfaceAddresses {
public:
    virtual ~InterfaceAddresses() = default;

    // Absent when the call fails.
    virtual std::optional<std::vector<InterfaceAddress>> list() = 0;
};

}  // namespace kelvora::platform
