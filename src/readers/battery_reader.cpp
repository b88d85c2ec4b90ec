#include "readers/battery_reader.h"

namespace kelvora {

std::optional<BatteryInfo> readBattery(platform::IORegistry&) { return std::nullopt; }

}  // namespace kelvora
