#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvora::platform {

// The kernel's memory pressure level from /proc/pressure/memory, on the scale of
// kern.memorystatus_vm_pressure_level: 1 normal, 2 warning, 4 critical.
// Critical when all tasks stalled on memory for 10 % of the last 10 seconds
// ("full avg10" >= 10) or some did for 40 %; warning when some did for 10 %.
// Absent when the "some" line is missing or malformed.
std::optional<int32_t> memoryPressureLevel(std::string_view psiText);

}  // namespace kelvora::platform
