#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "platform/credential_store.h"
#include "platform/preferences_store.h"

namespace kelvora {

// Signing the cloud link in to an account on a PostgreSQL server, and out.
// Each prints one line (the outcome on out, a failure's reason on err) and
// answers the exit status.
struct CloudSignIn {
    CloudSignIn() = delete;

    // Checks the account against the server (it logs in, and its role is in
    // kelvora_users) and only then keeps it: the connection string without a
    // password in the preferences, the password (typed, else the one the
    // string held) in the credential store. A connection string that holds
    // another secret setting (sslpassword, ...) is refused. A failure keeps
    // nothing.
    static int signIn(const std::string& connection, const std::optional<std::string>& typedPassword,
                      platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                      std::ostream& out, std::ostream& err,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));

    static int signOut(platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                       std::ostream& out, std::ostream& err);
};

}  // namespace kelvora
