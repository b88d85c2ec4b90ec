#include "platform/linux/linux_machine.h"

namespace kelvora::platform::linux_machine {

namespace {

struct Unread final : SystemCounters {
    bool sysctlByName(const std::string&, void*, size_t*) override { return false; }
};

}  // namespace

std::shared_ptr<SystemCounters> makeSystemCounters(const Sysroot&) { return std::make_shared<Unread>(); }

}  // namespace kelvora::platform::linux_machine
