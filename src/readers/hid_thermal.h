#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/hid_event_system.h"
#include "readers/sensor_reading.h"

namespace kelvora {

// Temperatures of the HID event system's sensors.
class HIDThermal {
public:
    // Null when the event-system client cannot be created.
    static std::unique_ptr<HIDThermal> create(platform::HIDEventSystem& system);

    std::vector<SensorReading> readTemperatures();

private:
    explicit HIDThermal(std::unique_ptr<platform::HIDEventSystemClient> client);

    std::unique_ptr<platform::HIDEventSystemClient> client_;
};

}  // namespace kelvora
