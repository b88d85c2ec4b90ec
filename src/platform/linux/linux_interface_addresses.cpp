#include "platform/linux/linux_machine.h"

namespace kelvora::platform::linux_machine {

namespace {

struct Unread final : InterfaceAddresses {
    std::optional<std::vector<InterfaceAddress>> list() override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<InterfaceAddresses> makeInterfaceAddresses(const Sysroot&) { return std::make_shared<Unread>(); }

}  // namespace kelvora::platform::linux_machine
