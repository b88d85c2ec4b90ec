#include "readers/disk_reader.h"

namespace kelvora {

std::optional<DiskSpace> readDisk(platform::Volumes&) { return std::nullopt; }

}  // namespace kelvora
