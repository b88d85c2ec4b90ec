#include "cli/cloud_sign_in.h"

#include "cli/one_line.h"
#include "link/cloud_account.h"
#include "link/postgres_records.h"
#include "platform/database_connection.h"

namespace kelvora {

namespace {

int fail(std::ostream& err, const std::string& reason) {
    err << "kelvora: not signed in: " << oneLine(reason) << std::endl;
    return 1;
}

}  // namespace

int CloudSignIn::signIn(const std::string& connection, const std::optional<std::string>& typedPassword,
                        platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                        std::ostream& out, std::ostream& err, std::chrono::milliseconds timeout) {
    const auto given = platform::splitConnection(connection);
    if (!given) return fail(err, "the connection string is not one libpq accepts");
    // Only the password has a place in the credential store; the connection string is kept where others can read it.
    if (!given->otherSecrets.empty()) {
        return fail(err, "the connection string holds " + given->otherSecrets.front() +
                             ", a secret that would be kept unprotected: leave it out (only the password is "
                             "kept, in the credential store; a client key must then be one without a passphrase)");
    }
    // What is checked is exactly what will be kept.
    const auto account = CloudAccount::fromCommandLine(*given, typedPassword);
    std::string role;
    std::string server;
    try {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const auto database = platform::connectToDatabase(account, deadline);
        const auto logged = PostgresRecords::role(*database, deadline);
        role = logged.name;
        if (!logged.member) return fail(err, "the role " + role + " is not a member of kelvora_users");
        if (database->password().empty()) {
            return fail(err, "the role " + role +
                                 " logged in without a password, and the cloud link needs one "
                                 "to encrypt its records");
        }
        server = database->serverDescription();
    } catch (const platform::DatabaseFailure& failure) {
        return fail(err, failure.what());
    }
    if (!CloudAccount::store(preferences, credentials, account.connection, account.password))
        return fail(err, "the password could not be kept in the credential store");
    out << "signed in to the cloud as " << role << " on " << server << std::endl;
    return 0;
}

int CloudSignIn::signOut(platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                         std::ostream& out, std::ostream& err) {
    if (!CloudAccount::forget(preferences, credentials)) {
        err << "kelvora: the password could not be removed from the credential store" << std::endl;
        return 1;
    }
    out << "signed out of the cloud" << std::endl;
    return 0;
}

}  // namespace kelvora
