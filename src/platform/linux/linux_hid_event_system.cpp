#include "platform/linux/linux_machine.h"

namespace kelvora::platform::linux_machine {

namespace {

struct Absent final : HIDEventSystem {
    std::unique_ptr<HIDEventSystemClient> createClient() override { return nullptr; }
};

}  // namespace

std::shared_ptr<HIDEventSystem> makeHIDEventSystem(const Sysroot&) { return std::make_shared<Absent>(); }

}  // namespace kelvora::platform::linux_machine
