#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvora::platform {

struct VolumeCapacity {
    std::optional<int64_t> availableForImportantUsage;
    std::optional<int64_t> total;
};

// Volume resource values of the volume holding a path.
class Volumes {
public:
    virtual ~Volumes() = default;

    // Absent when the query fails.
    virtual std::optional<VolumeCapacity> capacity(const std::string& path) = 0;
};

}  // namespace kelvora::platform
