#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_event_system.h"

// Simulated HID temperature services that count what is asked of them.
namespace kelvora::testing {

struct SimulatedHIDService : platform::HIDServiceClient {
    std::optional<platform::RegistryValue> product;  // the "Product" property
    std::optional<double> temperature;               // no current event when absent
    int propertyReads = 0;
    int eventReads = 0;

    std::optional<platform::RegistryValue> copyProperty(const std::string& key) override;
    std::optional<platform::HIDEvent> copyEvent(int64_t type) override;
};

class SimulatedHIDSystem : public platform::HIDEventSystem {
public:
    std::shared_ptr<SimulatedHIDService> addService(std::optional<platform::RegistryValue> product,
                                                    std::optional<double> temperature);

    std::unique_ptr<platform::HIDEventSystemClient> createClient() override;
    // Every temperature event asked of any service.
    int eventReads() const;

    std::vector<std::shared_ptr<SimulatedHIDService>> services;
    bool refusesClient = false;
    bool listFails = false;
    int serviceListFetches = 0;
    std::optional<platform::RegistryDictionary> matching;
};

}  // namespace kelvora::testing
