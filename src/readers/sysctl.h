/*
 * Declares lookups of a named system value as an integer or as text, empty when it cannot be read.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system_counters.h"

namespace kelvora {

std::optional<int64_t> sysctlInt(platform::SystemCounters& counters, const std::string& name);
std::optional<std::string> sysctlString(platform::SystemCounters& counters, const std::string& name);

}  // namespace kelvora
