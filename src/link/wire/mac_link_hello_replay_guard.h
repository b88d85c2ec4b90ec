#pragma once

#include <chrono>
#include <map>

#include "link/wire/bytes.h"
#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_hello.h"
#include "model/time_point.h"

namespace kelvora {

// Lets each hello box admit once: a box overheard on the network and sent
// again is refused for as long as it could still verify. Remembers only the
// boxes of that window, as fingerprints.
class MacLinkHelloReplayGuard {
public:
    // A hello verifies while now is within 120 s of its ts, and it was accepted
    // within 120 s of its ts, so 240 s after that it can no longer verify.
    static constexpr std::chrono::seconds window{2 * int(MacLinkHello::toleranceSeconds)};

    // True the first time `box` is offered; false for a repeat of a box
    // accepted up to `window` before now.
    bool firstUse(ByteView box, TimePoint now);

private:
    std::map<MacLinkCrypto::Fingerprint, TimePoint> accepted_;
};

}  // namespace kelvora
