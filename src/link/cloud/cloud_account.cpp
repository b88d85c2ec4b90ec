/*
 * Moves a cloud account between its two stores and the form that logs in. store splits it, the
 * connection to the preferences and the password to the credential store; read joins them again
 * and passes them through signedIn to login, which derives the key and the server password. The
 * two fromCommandLine forms only pick the connection and password to start from.
 */
#include "link/cloud/cloud_account.h"

#include <sodium.h>

#include "link/wire/mac_link_crypto.h"

namespace kelvora {

std::optional<platform::DatabaseAccount> CloudAccount::fromCommandLine(
    const std::string& connection, const std::optional<std::string>& typedPassword) {
    const auto split = platform::splitConnection(connection);
    if (!split) return std::nullopt;
    return fromCommandLine(*split, typedPassword);
}

platform::DatabaseAccount CloudAccount::fromCommandLine(const platform::SplitConnection& connection,
                                                        const std::optional<std::string>& typedPassword) {
    return {connection.withoutPassword, typedPassword && !typedPassword->empty() ? typedPassword : connection.password};
}

std::optional<CloudAccount::Login> CloudAccount::login(const std::string& connection, std::string&& accountPassword) {
    const auto split = platform::splitConnection(connection);
    std::optional<Login> login;
    if (split) {
        const SymmetricKey key = MacLinkCrypto::deriveAccountKey(accountPassword, split->user);
        login.emplace(Login{{connection, MacLinkCrypto::serverPassword(key, split->user)}, split->user, key});
    }
    // Done when the split failed too, and before clear(), after which size() would be 0 and
    // nothing would be overwritten.
    sodium_memzero(accountPassword.data(), accountPassword.size());
    accountPassword.clear();
    return login;
}

CloudAccount::Read CloudAccount::signedIn(const std::string& connection, std::string&& accountPassword) {
    // std::move is only a cast here, so login wipes the caller's own string, not a copy.
    auto login = CloudAccount::login(connection, std::move(accountPassword));
    if (!login) return {Read::Outcome::found, {connection, std::nullopt}, std::nullopt};
    return {Read::Outcome::found, std::move(login->account), login->key};
}

CloudAccount::Read CloudAccount::read(const std::optional<std::string>& storedConnection,
                                      platform::CredentialStore& credentials) {
    if (!storedConnection) return {};
    // A secret an older sign-in kept beside the connection is never used from where others can read it.
    const auto stored = platform::splitConnection(*storedConnection);
    const std::string connection = stored ? stored->withoutSecrets : *storedConnection;
    // Stands as it is when no password is kept: found, but with no password or key.
    Read read{Read::Outcome::found, {connection, std::nullopt}, std::nullopt};
    platform::CredentialRead password = credentials.read(credentialName);
    switch (password.outcome) {
        case platform::CredentialRead::Outcome::found:
            // login wipes the temporary string; the bytes it was copied from are wiped on the next
            // line.
            read = signedIn(connection, std::string(password.value.begin(), password.value.end()));
            sodium_memzero(password.value.data(), password.value.size());
            break;
        case platform::CredentialRead::Outcome::absent: break;  // no key without it
        // Only the outcome changes, so the connection is still reported.
        case platform::CredentialRead::Outcome::refused:
        case platform::CredentialRead::Outcome::unavailable: read.outcome = Read::Outcome::unavailable; break;
    }
    return read;
}

bool CloudAccount::store(platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                         const std::string& connectionWithoutPassword, const std::optional<std::string>& password) {
    // The credential goes first, so a refusal leaves the stored connection as it was. Without a
    // password an older one is removed, or read would pair it with the new connection.
    const bool kept = password
                          ? credentials.write(credentialName, std::vector<uint8_t>(password->begin(), password->end()))
                          : credentials.remove(credentialName);
    if (!kept) return false;
    preferences.setString(preferenceKey, connectionWithoutPassword);
    return true;
}

bool CloudAccount::forget(platform::PreferencesStore& preferences, platform::CredentialStore& credentials) {
    // Removed first: even if the password then stays behind, no stored connection is left for
    // read, which gives signedOut.
    preferences.remove(preferenceKey);
    return credentials.remove(credentialName);
}

}  // namespace kelvora
