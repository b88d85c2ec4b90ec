#pragma once

#include <optional>
#include <string>

#include "platform/credential_store.h"
#include "platform/database_connection.h"
#include "platform/preferences_store.h"

namespace kelvora {

// Where the signed-in cloud account is kept: its connection string, without
// any password or other secret setting, in the preferences; its password, when
// it has one of its own, in the credential store.
struct CloudAccount {
    CloudAccount() = delete;

    static constexpr const char* preferenceKey = "cloudAccount";
    static constexpr const char* credentialName = "cloudPassword";

    struct Read {
        enum class Outcome {
            signedOut,    // no account stored
            found,        // account holds it
            unavailable,  // an account is stored but its password cannot be read now
        };
        Outcome outcome = Outcome::signedOut;
        platform::DatabaseAccount account;
    };

    // The account a connection string given on the command line names: the
    // string without any password, and the password typed for it (when not
    // empty), else the one the string held, else none, which leaves it to
    // libpq's own sources (~/.pgpass). None when libpq does not accept the string.
    static std::optional<platform::DatabaseAccount> fromCommandLine(const std::string& connection,
                                                                    const std::optional<std::string>& typedPassword);
    // The same for a string already split.
    static platform::DatabaseAccount fromCommandLine(const platform::SplitConnection& connection,
                                                     const std::optional<std::string>& typedPassword);

    // storedConnection: what the preferences hold under preferenceKey; any
    // secret setting in it (sslpassword, ...) is left out of the account.
    static Read read(const std::optional<std::string>& storedConnection, platform::CredentialStore& credentials);
    // Keeps the account; false, with nothing kept, when either store refuses.
    static bool store(platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                      const std::string& connectionWithoutPassword, const std::optional<std::string>& password);
    // Forgets it in both places; false when the password could not be removed.
    static bool forget(platform::PreferencesStore& preferences, platform::CredentialStore& credentials);
};

}  // namespace kelvora
