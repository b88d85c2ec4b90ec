#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_value.h"

namespace kelvora::platform {

inline constexpr int64_t hidTemperatureEventType = 15;
inline constexpr uint32_t hidTemperatureLevelField = 15u << 16;  // 0xF0000

// One event copied from a service: its floating-point fields.
struct HIDEvent {
    std::map<uint32_t, double> floatFields;

    // Like IOHIDEventGetFloatValue: 0 for a field the event lacks.
    double floatValue(uint32_t field) const {
        auto it = floatFields.find(field);
        return it == floatFields.end() ? 0.0 : it->second;
    }
};

// One service of the HID event system.
class HIDServiceClient {
public:
    virtual ~HIDServiceClient() = default;
    virtual std::optional<RegistryValue> copyProperty(const std::string& key) = 0;
    // The service's current event of the type; absent when it has none.
    virtual std::optional<HIDEvent> copyEvent(int64_t type) = 0;
};

class HIDEventSystemClient {
public:
    virtual ~HIDEventSystemClient() = default;
    virtual void setMatching(const RegistryDictionary& matching) = 0;
    // Absent when there is no result or it is not a list of services.
    virtual std::optional<std::vector<std::shared_ptr<HIDServiceClient>>> copyServices() = 0;
};

class HIDEventSystem {
public:
    virtual ~HIDEventSystem() = default;
    // Null when the client cannot be created.
    virtual std::unique_ptr<HIDEventSystemClient> createClient() = 0;
};

}  // namespace kelvora::platform
