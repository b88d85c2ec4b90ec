/*
 * Gives the space of the volume holding the root path, only when both figures are known, with
 * negative ones raised to 0 before the unsigned cast.
 */
#include "readers/disk_reader.h"

#include <algorithm>

namespace kelvora {

std::optional<DiskSpace> readDisk(platform::Volumes& volumes) {
    auto capacity = volumes.capacity("/");
    if (!capacity || !capacity->availableForImportantUsage || !capacity->total) return std::nullopt;
    return DiskSpace{static_cast<uint64_t>(std::max<int64_t>(*capacity->availableForImportantUsage, 0)),
                     static_cast<uint64_t>(std::max<int64_t>(*capacity->total, 0))};
}

}  // namespace kelvora
