#include "readers/network_reader.h"

#include <chrono>

#include "platform/diagnostics.h"

namespace kelvora {

namespace {

// Drivers refresh the byte counters in steps of their own, so over a gap
// this short a rate shows the step more than the traffic. A call that soon
// gives no rate; the next one is measured from it.
constexpr std::chrono::milliseconds shortestRateInterval{200};

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What a cumulative counter grew by. One that went down wrapped past 2^32 - 1 if it
// may be 32-bit and was still within 32 bits; otherwise it was reset (its device
// started again) and, like an interface that just came up, adds nothing.
uint64_t growth(uint64_t before, uint64_t now, bool mayWrapAt32Bits) {
    if (now >= before) return now - before;
    if (mayWrapAt32Bits && before <= UINT32_MAX) return static_cast<uint32_t>(now - before);
    return 0;
}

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
        current[e.name] = {e.statistics->ibytes, e.statistics->obytes, e.statistics->mayWrapAt32Bits};
    }
    if (current.empty())
        platform::diagnostics::report(platform::DiagnosticArea::readers, [] {
            return "network: no counted interface with byte counters (names beginning en, eth, wl or ww)";
        });

    std::optional<Rates> rates;
    if (previousTime_ && now - *previousTime_ > shortestRateInterval) {
        const double elapsed = std::chrono::duration<double>(now - *previousTime_).count();
        uint64_t rx = 0, tx = 0;
        for (const auto& [name, counters] : current) {
            auto before = previous_.find(name);
            if (before == previous_.end()) continue;
            rx += growth(before->second.rx, counters.rx, counters.mayWrapAt32Bits);
            tx += growth(before->second.tx, counters.tx, counters.mayWrapAt32Bits);
        }
        rates = Rates{static_cast<double>(rx) / elapsed, static_cast<double>(tx) / elapsed};
    }
    previous_ = std::move(current);
    previousTime_ = now;
    return rates;
}

void NetworkReader::reset() {
    previous_.clear();
    previousTime_.reset();
}

}  // namespace kelvora
