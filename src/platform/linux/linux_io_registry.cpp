#include "platform/linux/linux_machine.h"

namespace kelvora::platform::linux_machine {

namespace {

struct Unread final : IORegistry {
    std::optional<std::vector<RegistryEntry>> matchingServices(const std::string&) override { return std::nullopt; }
    std::optional<RegistryEntry> matchingService(const std::string&) override { return std::nullopt; }
    std::optional<RegistryValue> property(RegistryEntry, const std::string&) override { return std::nullopt; }
    std::optional<RegistryDictionary> properties(RegistryEntry) override { return std::nullopt; }
    void release(RegistryEntry) override {}
};

}  // namespace

std::shared_ptr<IORegistry> makeIORegistry(const Sysroot&) { return std::make_shared<Unread>(); }

}  // namespace kelvora::platform::linux_machine
