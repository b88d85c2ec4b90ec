#pragma once

#include "link/wire/symmetric_key.h"

namespace kelvora {

namespace platform {
class CredentialStore;
class PreferencesStore;
}  // namespace platform

// The LAN key's home: the credential store's item "macLinkLanKey". Earlier
// versions kept it in the preferences under the same name; a key of the right
// length found there moves over, anything else there is dropped.
struct MacLinkLanKey {
    static constexpr const char* itemName = "macLinkLanKey";

    MacLinkLanKey() = delete;

    // The stored key, or a new one, stored. When the credential store cannot
    // be used (unreachable, or holding the item somewhere others may read),
    // nothing is written or removed anywhere and the key is this run's own.
    static SymmetricKey load(platform::CredentialStore& credentials, platform::PreferencesStore& defaults);
};

}  // namespace kelvora
