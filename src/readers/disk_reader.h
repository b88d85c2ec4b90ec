#pragma once

#include <cstdint>
#include <optional>

#include "platform/volumes.h"

namespace kelvora {

struct DiskSpace {
    uint64_t free = 0;
    uint64_t total = 0;
};

// Free and total bytes of the start-up volume.
std::optional<DiskSpace> readDisk(platform::Volumes& volumes);

}  // namespace kelvora
