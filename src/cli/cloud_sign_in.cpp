/*
 * Signs an account in and out of the cloud. signIn and enroll split the connection string, turn
 * down what must not be kept and derive the login from the account password before they connect.
 * Both end in checkAndKeep, which logs in as the account and stores it only after the role check
 * passed. enroll first connects with the one-time password and changes the role's password over
 * that connection. Database failures arrive as exceptions and leave here as one line and status 1.
 */
#include "cli/cloud_sign_in.h"

#include <sodium.h>

#include "link/cloud/cloud_account.h"
#include "link/cloud/cloud_error_code.h"
#include "link/cloud/postgres_records.h"
#include "platform/database_connection.h"
#include "platform/one_line.h"

namespace kelvora {

namespace {

using Deadline = platform::DatabaseConnection::Deadline;

int fail(std::ostream& err, const std::string& reason) {
    err << "kelvora: not signed in: " << oneLine(reason) << std::endl;
    return 1;
}

// Wiped when it goes: the account password is held only as long as needed.
class Secret {
public:
    // An absent password becomes an empty one, so callers test text().empty() for both cases.
    explicit Secret(const std::optional<std::string>& text) : text_(text.value_or("")) {}
    // sodium_memzero rather than memset, which a compiler may leave out for a string about to be
    // destroyed.
    ~Secret() { sodium_memzero(text_.data(), text_.size()); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    const std::string& text() const { return text_; }
    std::string copy() const { return text_; }

private:
    std::string text_;
};

// "ROLE at HOST:PORT", for telling the user which login a text is about.
std::string loginPlace(const platform::SplitConnection& connection) {
    return connection.user + " at " + connection.server;
}

// libpq's text for a refused password names the server's source line and
// the address tried; what the user can act on is whose password was refused.
std::string refusal(const platform::DatabaseFailure& failure, const std::string& place, const std::string& why) {
    // 28P01 is PostgreSQL's invalid_password; another failure keeps its own text, with the hint in
    // why after it.
    if (failure.sqlState() == "28P01")
        return "the server refused the login of " + place + ": password authentication failed (" + why + ")";
    return std::string(failure.what()) + " (" + why + ")";
}

// Logs in as the account, checks its role and keeps the account.
int checkAndKeep(const CloudAccount::Login& login, const std::string& place, const Secret& accountPassword,
                 platform::PreferencesStore& preferences, platform::CredentialStore& credentials, std::ostream& out,
                 std::ostream& err, Deadline deadline) {
    // Declared outside the try block because the database handle goes at its end, before the
    // account is stored and the outcome printed.
    std::string role;
    std::string server;
    try {
        const auto database = platform::connectToDatabase(login.account, deadline);
        const auto logged = PostgresRecords::role(*database, deadline);
        role = logged.name;
        if (!logged.member) return fail(err, "the role " + role + " is not a member of kelvora_users");
        server = database->serverDescription();
    } catch (const platform::DatabaseFailure& failure) {
        // Only a refused login gets the hint about enrolling; other failures are told in their own
        // words.
        if (CloudErrorCode::of(failure) == CloudErrorCode::notAuthenticated) {
            return fail(err, refusal(failure, place,
                                     "a wrong account password; or an account that has not been enrolled, or was "
                                     "stored before server passwords, which is enrolled first: "
                                     "kelvora --cloud-enroll URI"));
        }
        return fail(err, failure.what());
    }
    // Keeps the account password, not the server password in login.account.password: the key is
    // derived from the former.
    if (!CloudAccount::store(preferences, credentials, login.account.connection, accountPassword.text()))
        return fail(err, "the password could not be kept in the credential store");
    out << "signed in to the cloud as " << role << " on " << server << std::endl;
    return 0;
}

// Only the password has a place in the credential store; the connection
// string is kept where others can read it, so no other secret may ride in it.
std::optional<std::string> secretSettingIn(const platform::SplitConnection& given) {
    // Absent means nothing stands in the way; otherwise the text is the reason to refuse, naming
    // the first such setting only.
    if (given.otherSecrets.empty()) return std::nullopt;
    return "the connection string holds " + given.otherSecrets.front() +
           ", a secret that would be kept unprotected: leave it out (only the password is "
           "kept, in the credential store; a client key must then be one without a passphrase)";
}

const char* const notAccepted = "the connection string is not one libpq accepts";

const char* const needsPassword =
    "the cloud link needs an account password: its key, which encrypts the records, is derived from it";

}  // namespace

int CloudSignIn::signIn(const std::string& connection, const std::optional<std::string>& typedPassword,
                        platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                        std::ostream& out, std::ostream& err, std::chrono::milliseconds timeout) {
    const auto given = platform::splitConnection(connection);
    if (!given) return fail(err, notAccepted);
    if (const auto refused = secretSettingIn(*given)) return fail(err, *refused);
    // What is checked is exactly what will be kept.
    const auto account = CloudAccount::fromCommandLine(*given, typedPassword);
    // Holds the typed password or the one from the string, as fromCommandLine has already chosen
    // between them.
    const Secret accountPassword(account.password);
    if (accountPassword.text().empty()) return fail(err, needsPassword);
    const auto login = CloudAccount::login(account.connection, accountPassword.copy());
    if (!login) return fail(err, notAccepted);
    // The timeout starts only here, after the login is derived, and covers connecting and the role
    // query together.
    return checkAndKeep(*login, loginPlace(*given), accountPassword, preferences, credentials, out, err,
                        std::chrono::steady_clock::now() + timeout);
}

int CloudSignIn::enroll(const std::string& connection, const std::optional<std::string>& oneTimePassword,
                        const std::optional<std::string>& accountPassword, const std::optional<std::string>& repeated,
                        platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                        std::ostream& out, std::ostream& err, std::chrono::milliseconds timeout) {
    const auto given = platform::splitConnection(connection);
    if (!given) return fail(err, notAccepted);
    if (const auto refused = secretSettingIn(*given)) return fail(err, *refused);
    const auto firstLogin = CloudAccount::fromCommandLine(*given, oneTimePassword);
    if (!firstLogin.password || firstLogin.password->empty())
        return fail(err, "enrolling needs the one-time password the administrator gave the role");
    const Secret password(accountPassword);
    if (password.text().empty()) return fail(err, needsPassword);
    // A missing repeat counts as a mismatch. Checked before connecting, so a typing slip does not
    // use up the one-time password.
    if (!repeated || *repeated != password.text()) return fail(err, "the two account passwords typed differ");
    const auto login = CloudAccount::login(firstLogin.connection, password.copy());
    if (!login) return fail(err, notAccepted);
    // One deadline for both logins: of 30 s, a first login and password change that take 12 s
    // leave 18 s for checkAndKeep.
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    try {
        const auto database = platform::connectToDatabase(firstLogin, deadline);
        const auto logged = PostgresRecords::role(*database, deadline);
        // Has to come before setOwnPassword: the new password is derived for login->role and would
        // otherwise be set on another role.
        if (logged.name != login->role) {
            return fail(err, "the connection logged in as " + logged.name + ", not as the role " + login->role +
                                 " the key is derived for");
        }
        // Also ahead of the change, so a role outside kelvora_users keeps its one-time password.
        if (!logged.member) return fail(err, "the role " + logged.name + " is not a member of kelvora_users");
        // From here on the one-time password is replaced; if the sign-in below fails, the way on
        // is signIn with the account password, not another enroll.
        database->setOwnPassword(login->account.password.value_or(""), deadline);
    } catch (const platform::DatabaseFailure& failure) {
        // With the prefix from fail this reads "kelvora: not signed in: not enrolled: the server
        // refused the login of ROLE at HOST:PORT: ...".
        if (CloudErrorCode::of(failure) == CloudErrorCode::notAuthenticated)
            return fail(err, "not enrolled: " + refusal(failure, loginPlace(*given),
                                                        "a wrong one-time password, or one already used"));
        return fail(err, "not enrolled: " + std::string(failure.what()));
    }
    // Logs in afresh with the derived server password, which proves that the change took effect
    // before anything is kept.
    return checkAndKeep(*login, loginPlace(*given), password, preferences, credentials, out, err, deadline);
}

int CloudSignIn::signOut(platform::PreferencesStore& preferences, platform::CredentialStore& credentials,
                         std::ostream& out, std::ostream& err) {
    // Does not go through fail, whose "not signed in" would misstate a failed sign-out.
    if (!CloudAccount::forget(preferences, credentials)) {
        err << "kelvora: the password could not be removed from the credential store" << std::endl;
        return 1;
    }
    out << "signed out of the cloud" << std::endl;
    return 0;
}

std::string CloudSignIn::passwordPrompt(const std::string& what, const std::string& connection) {
    const auto given = platform::splitConnection(connection);
    return what + (given ? " for " + oneLine(loginPlace(*given)) : std::string()) + ": ";
}

bool CloudSignIn::holdsPassword(const std::string& connection) {
    // An empty password counts as none, and so does a string libpq does not accept: the user is
    // then asked, and signIn turns the string down afterwards.
    const auto given = platform::splitConnection(connection);
    return given && given->password && !given->password->empty();
}

}  // namespace kelvora
