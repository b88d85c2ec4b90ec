#pragma once

#include <optional>
#include <string>

#include "link/wire/symmetric_key.h"
#include "platform/credential_store.h"
#include "platform/database_connection.h"
#include "platform/preferences_store.h"

namespace kelvora {

// Where the signed-in cloud account is kept: its connection string, without
// any password or other secret setting, in the preferences; its account
// password in the credential store. The server never sees the account
// password: the role logs in with the server password derived from the account key.
struct CloudAccount {
    CloudAccount() = delete;

    static constexpr const char* preferenceKey = "cloudAccount";
    static constexpr const char* credentialName = "cloudPassword";

    // What logging in takes: the connection with the server password, the
    // role it logs in as, and the account key.
    struct Login {
        platform::DatabaseAccount account;
        std::string role;
        SymmetricKey key;
    };
    // Derives the key from the account password and the role the connection
    // logs in as (the user it names, else libpq's default), then the server
    // password from the key; the account password is wiped. Slow by design:
    // never on the main thread. None when libpq does not accept the string.
    static std::optional<Login> login(const std::string& connection, std::string&& accountPassword);

    struct Read {
        enum class Outcome {
            signedOut,    // no account stored
            found,        // account holds it
            unavailable,  // an account is stored but its password cannot be read now
        };
        Outcome outcome = Outcome::signedOut;
        // Logs in with the server password; without one (no account password
        // kept) the account has no key, and the cloud counts it as signed out.
        platform::DatabaseAccount account;
        std::optional<SymmetricKey> key;
    };
    // found, logging in as login says; or without a password or key when the
    // stored connection does not parse.
    static Read signedIn(const std::string& connection, std::string&& accountPassword);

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
    // Derives the login (see login) when an account password is kept.
    static Read read(const std::optional<std::string>& storedConnection, platform::CredentialStore& credentials);
    // Keeps the account; false, with nothing kept, when either store refuses.
    static bool store(platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                      const std::string& connectionWithoutPassword, const std::optional<std::string>& password);
    // Forgets it in both places; false when the password could not be removed.
    static bool forget(platform::PreferencesStore& preferences, platform::CredentialStore& credentials);
};

}  // namespace kelvora
