#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/mac_snapshot.h"
#include "platform/io_registry.h"

namespace kelvora {

std::optional<BatteryInfo> readBattery(platform::IORegistry& registry);

// A battery property's integer value: the top-level value under key when the
// key is there (absent if that is not a number), else the one in batteryData.
std::optional<int64_t> batteryInt(const platform::RegistryDictionary& properties,
                                  const platform::RegistryDictionary& batteryData, const std::string& key);

}  // namespace kelvora
