#include "readers/hid_thermal.h"

namespace kelvora {

HIDThermal::HIDThermal(std::unique_ptr<platform::HIDEventSystemClient> client) : client_(std::move(client)) {}

std::unique_ptr<HIDThermal> HIDThermal::create(platform::HIDEventSystem& system) {
    auto client = system.createClient();
    if (!client) return nullptr;
    return std::unique_ptr<HIDThermal>(new HIDThermal(std::move(client)));
}

std::vector<SensorReading> HIDThermal::readTemperatures() { return {}; }

}  // namespace kelvora
