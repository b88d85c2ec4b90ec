#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "platform/credential_store.h"
#include "platform/preferences_store.h"

namespace kelvora {

// Signing the cloud link in to an account on a PostgreSQL server, and out.
// The server only ever sees the server password derived from the account
// key, never the account password. Each prints one line (the outcome on out,
// a failure's reason on err) and answers the exit status.
struct CloudSignIn {
    CloudSignIn() = delete;

    static constexpr std::chrono::milliseconds defaultTimeout{30'000};

    // Checks the account against the server (its role logs in with the
    // server password, and is in kelvora_users) and only then keeps it: the
    // connection string without a password in the preferences, the account
    // password (typed, else the one the string held) in the credential
    // store. A connection string that holds another secret setting
    // (sslpassword, ...) is refused. A failure keeps nothing.
    static int signIn(const std::string& connection, const std::optional<std::string>& typedPassword,
                      platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                      std::ostream& out, std::ostream& err, std::chrono::milliseconds timeout = defaultTimeout);

    // Makes an account usable: logs in with the one-time password the
    // administrator gave the role, sets the role's own password to the server
    // password of accountPassword (only its SCRAM-SHA-256 verifier, computed
    // here, reaches the server), then signs in as signIn does. repeated is
    // accountPassword typed a second time; they must match.
    static int enroll(const std::string& connection, const std::optional<std::string>& oneTimePassword,
                      const std::optional<std::string>& accountPassword, const std::optional<std::string>& repeated,
                      platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                      std::ostream& out, std::ostream& err, std::chrono::milliseconds timeout = defaultTimeout);

    static int signOut(platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                       std::ostream& out, std::ostream& err);

    // What asks for one of the passwords on a terminal, naming the login it
    // is for: "<what> for ROLE at HOST:PORT: ", or "<what>: " when libpq does
    // not accept the string.
    static std::string passwordPrompt(const std::string& what, const std::string& connection);
    // Whether the string itself holds the account password, which is then
    // not asked for on a terminal.
    static bool holdsPassword(const std::string& connection);
};

}  // namespace kelvora
