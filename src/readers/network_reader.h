#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "model/time_point.h"
#include "platform/interface_addresses.h"

namespace kelvora {

// Bytes per second received and sent over the counted interfaces, from the
// growth of their cumulative counters since the previous call.
class NetworkReader {
public:
    struct Rates {
        double down = 0;
        double up = 0;
    };

    explicit NetworkReader(platform::InterfaceAddresses& interfaces);

    std::optional<Rates> sample(TimePoint now);

    // Forgets the counters, so the next call primes again rather than giving
    // a rate over the gap since the last one.
    void reset();

    // Interfaces whose counters are summed: Ethernet, Wi-Fi and WWAN names.
    static bool isCounted(const std::string& name);

private:
    struct Counters {
        uint64_t rx = 0;
        uint64_t tx = 0;
        bool mayWrapAt32Bits = false;
    };

    platform::InterfaceAddresses& interfaces_;
    std::map<std::string, Counters> previous_;
    std::optional<TimePoint> previousTime_;
};

}  // namespace kelvora
