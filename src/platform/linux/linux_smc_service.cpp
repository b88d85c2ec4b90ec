#include "platform/linux/linux_machine.h"

namespace kelvora::platform::linux_machine {

namespace {

struct Absent final : SMCService {
    std::unique_ptr<SMCConnection> open() override { return nullptr; }
};

}  // namespace

std::shared_ptr<SMCService> makeSMCService(const Sysroot&) { return std::make_shared<Absent>(); }

}  // namespace kelvora::platform::linux_machine
