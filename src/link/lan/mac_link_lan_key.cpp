#include "link/lan/mac_link_lan_key.h"

#include "link/wire/mac_link_crypto.h"
#include "platform/credential_store.h"
#include "platform/preferences_store.h"

namespace kelvora {

namespace {

SymmetricKey createAndStore(platform::CredentialStore& credentials) {
    SymmetricKey created = MacLinkCrypto::generateKey();
    const ByteView bytes = created.bytes();
    // Should the write fail, the phone still learns this run's key from the status record.
    credentials.write(MacLinkLanKey::itemName, Bytes(bytes.begin(), bytes.end()));
    return created;
}

}  // namespace

SymmetricKey MacLinkLanKey::load(platform::CredentialStore& credentials, platform::PreferencesStore& defaults) {
    const platform::CredentialRead stored = credentials.read(itemName);
    switch (stored.outcome) {
        case platform::CredentialRead::Outcome::found:
            if (stored.value.size() == SymmetricKey::size) return MacLinkCrypto::makeKey(stored.value);
            return createAndStore(credentials);
        case platform::CredentialRead::Outcome::refused:
        case platform::CredentialRead::Outcome::unavailable: return MacLinkCrypto::generateKey();
        case platform::CredentialRead::Outcome::absent: break;
    }

    const auto old = defaults.bytes(itemName);
    if (!old) return createAndStore(credentials);
    if (old->size() != SymmetricKey::size) {
        defaults.remove(itemName);
        return createAndStore(credentials);
    }
    // Removed from the preferences only once the credential store holds it, so it is never lost.
    if (credentials.write(itemName, *old)) defaults.remove(itemName);
    return MacLinkCrypto::makeKey(*old);
}

}  // namespace kelvora
