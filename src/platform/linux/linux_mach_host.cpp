#include "platform/linux/linux_machine.h"

namespace kelvora::platform::linux_machine {

namespace {

struct Unread final : MachHost {
    std::optional<std::vector<CPUTicks>> processorLoadInfo() override { return std::nullopt; }
    std::optional<VMStatistics64> vmStatistics64() override { return std::nullopt; }
    uint64_t pageSize() override { return 4096; }
    uint64_t physicalMemory() override { return 0; }
};

}  // namespace

std::shared_ptr<MachHost> makeMachHost(const Sysroot&) { return std::make_shared<Unread>(); }

}  // namespace kelvora::platform::linux_machine
