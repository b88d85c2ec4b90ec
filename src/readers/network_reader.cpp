#include "readers/network_reader.h"

#include <chrono>

#include "platform/diagnostics.h"

namespace kelvora {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool NetworkReader::isCounted(const std::string& name) {
    // Ethernet, Wi-Fi and WWAN devices; virtual links (lo, docker0, veth*, br-*, tun*, bridge*) never match.
    return startsWith(name, "en") || startsWith(name, "eth") || startsWith(name, "wl") || startsWith(name, "ww");
}

NetworkReader::NetworkReader(platform::InterfaceAddresses& interfaces) : interfaces_(interfaces) {}

std::optional<NetworkReader::Rates> NetworkReader::sample(TimePoint now) {
    auto entries = interfaces_.list();
    if (!entries || entries->empty()) return std::nullopt;

    std::map<std::string, Counters> current;
    for (const auto& e : *entries) {
        if (e.family != platform::linkLayerFamily || !e.statistics || !isCounted(e.name)) continue;
        current[e.name] = {e.statistics->ibytes, e.statistics->obytes};
    }
    if (current.empty())
        platform::diagnostics::report(platform::DiagnosticArea::readers, [] {
            return "network: no counted interface with byte counters (names beginning en, eth, wl or ww)";
        });

    std::optional<Rates> rates;
    if (previousTime_) {
        const double elapsed = std::chrono::duration<double>(now - *previousTime_).count();
        if (elapsed > 0.2) {
            uint64_t rx = 0, tx = 0;
            for (const auto& [name, counters] : current) {
                auto before = previous_.find(name);
                if (before == previous_.end()) continue;
                rx += static_cast<uint32_t>(counters.rx - before->second.rx);
                tx += static_cast<uint32_t>(counters.tx - before->second.tx);
            }
            rates = Rates{static_cast<double>(rx) / elapsed, static_cast<double>(tx) / elapsed};
        }
    }
    previous_ = std::move(current);
    previousTime_ = now;
    return rates;
}

}  // namespace kelvora
