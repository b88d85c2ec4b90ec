#include "platform/diagnostics.h"
#include "platform/linux/linux_machine.h"
#include "platform/linux/smc/applesmc_connection.h"
#include "platform/linux/smc/virtual_smc.h"

namespace kelvora::platform::linux_machine {

namespace {

// The applesmc driver where it is loaded: its key interface for root, its
// sensor files for everyone else. Elsewhere the SMC made of hwmon fans and the
// power source, or none when the machine has neither.
class LinuxSMCService final : public SMCService {
public:
    explicit LinuxSMCService(const Sysroot& root) : root_(root) {}

    std::unique_ptr<SMCConnection> open() override {
        if (!AppleSMCKeys::isLoaded(root_)) {
            auto smc = openVirtualSMC(root_);
            if (!smc)
                diagnostics::report(DiagnosticArea::readers, [] {
                    return "SMC: no applesmc driver, no hwmon fan and no power source: no fans and no power figure";
                });
            return smc;
        }
        if (auto keys = AppleSMCKeys::open(root_)) return std::make_unique<AppleSMCConnection>(std::move(keys));
        diagnostics::report(DiagnosticArea::readers, [&] {
            return "SMC: " + root_.path(std::string(AppleSMCKeys::deviceFolder) + "/key_at_index").string() +
                   " is not writable (root only): fans and temperatures come from the driver's sensor files";
        });
        return openAppleSMCSensors(root_, AppleSMCKeys::deviceFolder);
    }

private:
    Sysroot root_;
};

}  // namespace

std::shared_ptr<SMCService> makeSMCService(const Sysroot& root) { return std::make_shared<LinuxSMCService>(root); }

}  // namespace kelvora::platform::linux_machine
