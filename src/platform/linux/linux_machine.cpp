#include "platform/machine.h"

namespace kelvora::platform {

namespace {

// Until the Linux sources are wired in, every interface reports failure.
struct NoCounters final : SystemCounters {
    bool sysctlByName(const std::string&, void*, size_t*) override { return false; }
};
struct NoHost final : MachHost {
    std::optional<std::vector<CPUTicks>> processorLoadInfo() override { return std::nullopt; }
    std::optional<VMStatistics64> vmStatistics64() override { return std::nullopt; }
    uint64_t pageSize() override { return 4096; }
    uint64_t physicalMemory() override { return 0; }
};
struct NoInterfaces final : InterfaceAddresses {
    std::optional<std::vector<InterfaceAddress>> list() override { return std::nullopt; }
};
struct NoVolumes final : Volumes {
    std::optional<VolumeCapacity> capacity(const std::string&) override { return std::nullopt; }
};
struct NoRegistry final : IORegistry {
    std::optional<std::vector<RegistryEntry>> matchingServices(const std::string&) override { return std::nullopt; }
    std::optional<RegistryEntry> matchingService(const std::string&) override { return std::nullopt; }
    std::optional<RegistryValue> property(RegistryEntry, const std::string&) override { return std::nullopt; }
    std::optional<RegistryDictionary> properties(RegistryEntry) override { return std::nullopt; }
    void release(RegistryEntry) override {}
};
struct NoSMC final : SMCService {
    std::unique_ptr<SMCConnection> open() override { return nullptr; }
};
struct NoHID final : HIDEventSystem {
    std::unique_ptr<HIDEventSystemClient> createClient() override { return nullptr; }
};

}  // namespace

Machine currentMachine() {
    Machine m;
    m.counters = std::make_shared<NoCounters>();
    m.host = std::make_shared<NoHost>();
    m.interfaces = std::make_shared<NoInterfaces>();
    m.volumes = std::make_shared<NoVolumes>();
    m.registry = std::make_shared<NoRegistry>();
    m.smc = std::make_shared<NoSMC>();
    m.hid = std::make_shared<NoHID>();
    return m;
}

}  // namespace kelvora::platform
