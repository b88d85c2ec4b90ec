/*
 * Reads temperatures through an event-system client narrowed to one kind of sensor. create() sets
 * the filter before the object exists, the first readTemperatures() fetches the matching services
 * and their names, and later reads only ask those kept services for new events. If that one fetch
 * fails, the list stays empty and so do all later readings.
 */
#include "readers/hid_thermal.h"

#include <algorithm>

namespace kelvora {

namespace {

constexpr int64_t vendorUsagePage = 0xFF00;
constexpr int64_t temperatureUsage = 5;

}  // namespace

HIDThermal::HIDThermal(std::unique_ptr<platform::HIDEventSystemClient> client) : client_(std::move(client)) {}

std::unique_ptr<HIDThermal> HIDThermal::create(platform::HIDEventSystem& system) {
    auto client = system.createClient();
    if (!client) return nullptr;
    client->setMatching({{"PrimaryUsagePage", vendorUsagePage}, {"PrimaryUsage", temperatureUsage}});
    return std::unique_ptr<HIDThermal>(new HIDThermal(std::move(client)));
}

void HIDThermal::loadServices() {
    loaded_ = true;  // first, so a failed fetch is not repeated
    auto services = client_->copyServices();
    // A list with a hole in it is not a list of services.
    if (!services || std::find(services->begin(), services->end(), nullptr) != services->end()) return;
    for (auto& service : *services) {
        auto product = service->copyProperty("Product");
        const std::string* name = product ? product->stringValue() : nullptr;
        // The name is stored with the service, so the property is not copied again at each read.
        services_.emplace_back(name ? *name : "unknown", service);
    }
}

std::vector<SensorReading> HIDThermal::readTemperatures() {
    if (!loaded_) loadServices();
    std::vector<SensorReading> readings;
    for (const auto& [name, service] : services_) {
        auto event = service->copyEvent(platform::hidTemperatureEventType);
        // A sensor with no event now is left out of this reading only; it stays in services_ and
        // is asked again next time.
        if (!event) continue;
        readings.push_back({name, event->floatValue(platform::hidTemperatureLevelField), TempSource::hid});
    }
    return readings;
}

}  // namespace kelvora
