#pragma once

#include <optional>

#include "platform/io_registry.h"

namespace kelvora {

// GPU utilisation fraction 0..1: the busiest accelerator.
std::optional<double> readGPUUsage(platform::IORegistry& registry);

}  // namespace kelvora
