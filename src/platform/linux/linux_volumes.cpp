#include "platform/linux/linux_machine.h"

namespace kelvora::platform::linux_machine {

namespace {

struct Unread final : Volumes {
    std::optional<VolumeCapacity> capacity(const std::string&) override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<Volumes> makeVolumes(const Sysroot&) { return std::make_shared<Unread>(); }

}  // namespace kelvora::platform::linux_machine
