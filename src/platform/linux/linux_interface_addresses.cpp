#include <ifaddrs.h>
#include <linux/if_link.h>
#include <netpacket/packet.h>

#include <cerrno>
#include <system_error>

#include "platform/diagnostics.h"
#include "platform/linux/linux_machine.h"
#include "platform/linux/procfs/proc_net_dev.h"

namespace kelvora::platform::linux_machine {

namespace {

// The live machine: getifaddrs' AF_PACKET entries, whose data is the 32-bit
// rtnl_link_stats record, served as link-layer (AF_LINK) entries. The address
// entries of other families carry nothing the readers use and are left out.
class LiveInterfaceAddresses final : public InterfaceAddresses {
public:
    std::optional<std::vector<InterfaceAddress>> list() override {
        ifaddrs* head = nullptr;
        if (::getifaddrs(&head) != 0) {
            const int error = errno;
            diagnostics::report(DiagnosticArea::readers, [&] {
                return "network: getifaddrs failed: " + std::generic_category().message(error);
            });
            return std::nullopt;
        }
        std::vector<InterfaceAddress> entries;
        for (const ifaddrs* a = head; a; a = a->ifa_next) {
            if (!a->ifa_name || !a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
            InterfaceAddress entry{a->ifa_name, linkLayerFamily, std::nullopt};
            if (a->ifa_data) {
                const auto* stats = static_cast<const rtnl_link_stats*>(a->ifa_data);
                entry.statistics = LinkStatistics{stats->rx_bytes, stats->tx_bytes};
            }
            entries.push_back(std::move(entry));
        }
        ::freeifaddrs(head);
        return entries;
    }
};

// A recording: its /proc/net/dev.
class RecordedInterfaceAddresses final : public InterfaceAddresses {
public:
    explicit RecordedInterfaceAddresses(const Sysroot& root) : root_(root) {}

    std::optional<std::vector<InterfaceAddress>> list() override {
        auto text = root_.read("/proc/net/dev");
        if (!text) {
            diagnostics::report(DiagnosticArea::readers,
                                [&] { return "network: cannot read " + root_.path("/proc/net/dev").string(); });
            return std::nullopt;
        }
        return parseProcNetDev(*text);
    }

private:
    Sysroot root_;
};

}  // namespace

std::shared_ptr<InterfaceAddresses> makeInterfaceAddresses(const Sysroot& root) {
    if (root.isHostRoot()) return std::make_shared<LiveInterfaceAddresses>();
    return std::make_shared<RecordedInterfaceAddresses>(root);
}

}  // namespace kelvora::platform::linux_machine
