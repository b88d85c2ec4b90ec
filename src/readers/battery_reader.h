#pragma once

#include <optional>

#include "core/mac_snapshot.h"
#include "platform/io_registry.h"

namespace kelvora {

std::optional<BatteryInfo> readBattery(platform::IORegistry& registry);

}  // namespace kelvora
