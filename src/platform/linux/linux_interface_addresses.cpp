#include "platform/diagnostics.h"
#include "platform/linux/files/kernel_file.h"
#include "platform/linux/linux_machine.h"
#include "platform/linux/procfs/kernel_arch.h"
#include "platform/linux/procfs/proc_net_dev.h"

namespace kelvora::platform::linux_machine {

namespace {

// /proc/net/dev: one line per interface of the network namespace, the same
// interfaces getifaddrs gives as link-layer entries. On the live machine the
// file stays open between samples, which costs a fraction of what a netlink
// dump over a fresh socket (getifaddrs) does. Its counters are 64-bit, but on a
// 32-bit kernel a driver's own may wrap at 2^32.
class ProcNetDevInterfaces final : public InterfaceAddresses {
public:
    explicit ProcNetDevInterfaces(const Sysroot& root)
        : file_(root, "/proc/net/dev"), countersMayWrapAt32Bits_(kernelHas32BitWords(root)) {}

    std::optional<std::vector<InterfaceAddress>> list() override {
        if (!file_.read(text_)) {
            diagnostics::report(DiagnosticArea::readers, [&] { return "network: cannot read " + file_.path(); });
            return std::nullopt;
        }
        return parseProcNetDev(text_, countersMayWrapAt32Bits_);
    }

private:
    KernelFile file_;
    bool countersMayWrapAt32Bits_;
    std::string text_;  // reused by every read
};

}  // namespace

std::shared_ptr<InterfaceAddresses> makeInterfaceAddresses(const Sysroot& root) {
    return std::make_shared<ProcNetDevInterfaces>(root);
}

}  // namespace kelvora::platform::linux_machine
