#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid_event_system.h"
#include "readers/sensor_reading.h"

namespace kelvora {

// Temperatures of the HID event system's sensors. The service list is fetched
// once, on the first read, and never refreshed. Not thread-safe.
class HIDThermal {
public:
    // Null when the event-system client cannot be created.
    static std::unique_ptr<HIDThermal> create(platform::HIDEventSystem& system);
    HIDThermal(const HIDThermal&) = delete;
    HIDThermal& operator=(const HIDThermal&) = delete;

    std::vector<SensorReading> readTemperatures();

private:
    explicit HIDThermal(std::unique_ptr<platform::HIDEventSystemClient> client);
    void loadServices();

    std::unique_ptr<platform::HIDEventSystemClient> client_;
    std::vector<std::pair<std::string, std::shared_ptr<platform::HIDServiceClient>>> services_;
    bool loaded_ = false;
};

}  // namespace kelvora
