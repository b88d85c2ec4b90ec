/*
 * Answers a HID client from fields that the test fills in. A client holds a plain reference to its
 * system, so the system must outlive it, and it hands out the same service objects the test keeps,
 * so a temperature changed later shows in the next event read. The request counters rise before
 * the failure checks, so failed requests count too.
 */
#include "support/simulated_hid.h"

namespace kelvora::testing {

namespace {

class Client final : public platform::HIDEventSystemClient {
public:
    explicit Client(SimulatedHIDSystem& system) : system_(system) {}

    void setMatching(const platform::RegistryDictionary& matching) override { system_.matching = matching; }

    std::optional<std::vector<std::shared_ptr<platform::HIDServiceClient>>> copyServices() override {
        ++system_.serviceListFetches;
        // A failed fetch gives nullopt, unlike a system without services, which gives an empty
        // list.
        if (system_.listFails) return std::nullopt;
        // Built from iterators because a vector of derived pointers does not convert to one of
        // base pointers.
        return std::vector<std::shared_ptr<platform::HIDServiceClient>>(system_.services.begin(),
                                                                        system_.services.end());
    }

private:
    SimulatedHIDSystem& system_;
};

}  // namespace

std::optional<platform::RegistryValue> SimulatedHIDService::copyProperty(const std::string& key) {
    ++propertyReads;
    return key == "Product" ? product : std::nullopt;
}

std::optional<platform::HIDEvent> SimulatedHIDService::copyEvent(int64_t type) {
    ++eventReads;
    if (type != platform::hidTemperatureEventType || !temperature) return std::nullopt;
    return platform::HIDEvent{{{platform::hidTemperatureLevelField, *temperature}}};
}

std::shared_ptr<SimulatedHIDService> SimulatedHIDSystem::addService(std::optional<platform::RegistryValue> product,
                                                                    std::optional<double> temperature) {
    auto service = std::make_shared<SimulatedHIDService>();
    service->product = std::move(product);
    service->temperature = temperature;
    services.push_back(service);
    return service;
}

std::unique_ptr<platform::HIDEventSystemClient> SimulatedHIDSystem::createClient() {
    if (refusesClient) return nullptr;
    return std::make_unique<Client>(*this);
}

int SimulatedHIDSystem::eventReads() const {
    // Summed over the services listed now; one taken out of the list takes its count with it.
    int total = 0;
    for (const auto& s : services) total += s->eventReads;
    return total;
}

}  // namespace kelvora::testing
