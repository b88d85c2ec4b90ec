/*
 * Drops expired fingerprints first, then lets emplace report whether this box's fingerprint was
 * still absent.
 */
#include "link/wire/mac_link_hello_replay_guard.h"

namespace kelvora {

bool MacLinkHelloReplayGuard::firstUse(ByteView box, TimePoint now) {
    std::erase_if(accepted_, [now](const auto& entry) { return now - entry.second > window; });
    return accepted_.emplace(MacLinkCrypto::fingerprint(box), now).second;
}

}  // namespace kelvora
