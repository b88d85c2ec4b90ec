#include "readers/gpu_reader.h"

namespace kelvora {

std::optional<double> readGPUUsage(platform::IORegistry&) { return std::nullopt; }

}  // namespace kelvora
