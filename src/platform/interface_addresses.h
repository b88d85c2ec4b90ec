#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::platform {

inline constexpr int linkLayerFamily = 18;  // AF_LINK

// The link-level statistics record attached to a link-layer address entry.
struct LinkStatistics {
    uint32_t ibytes = 0;
    uint32_t obytes = 0;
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
