/*
 * Checks signing in, enrolling and signing out by calling CloudSignIn directly, with preferences
 * and credentials held in memory and the messages caught in string streams, while logins go to a
 * private PostgreSQL server. A sign-in splits the connection string, logs in with a password
 * derived from the account password, and then keeps the account and the password in two separate
 * stores, from which CloudAccount::read puts them together again. The later tests need no server:
 * they give connection strings straight to platform::splitConnection and to the functions that
 * word the prompts.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/cloud_sign_in.h"
#include "link/cloud/cloud_account.h"
#include "platform/database_connection.h"
#include "support/fake_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/postgres/private_postgres.h"
#include "support/scoped_environment.h"

namespace kelvora {
namespace {

using testing::PrivatePostgres;
using testing::TestRole;

// The stores and streams are new for each test, but within a test they carry over from one call to
// the next. That is why the loops over failing cases check nothingKept() after each case.
class CloudSignInTest : public ::testing::Test {
protected:
    int signIn(const std::string& connection, const std::optional<std::string>& password) {
        // Emptied before each sign-in so that the exact texts and line counts apply to that call
        // alone. Calls to signOut and enroll do not pass through here and add to what is already
        // there.
        out_.str("");
        err_.str("");
        return CloudSignIn::signIn(connection, password, preferences_, credentials_, out_, err_);
    }
    // Both stores have to be empty: an account without its password, or a password without its
    // account, counts as something kept.
    bool nothingKept() const { return !preferences_.string(CloudAccount::preferenceKey) && credentials_.items.empty(); }
    static size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

    PrivatePostgres& server_ = PrivatePostgres::shared();
    testing::InMemoryPreferences preferences_;
    testing::FakeCredentialStore credentials_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(CloudSignInTest, TheRightPasswordKeepsTheAccountApartFromItsPassword) {
    const std::string password = server_.password(TestRole::alice);
    ASSERT_EQ(signIn(server_.connectionStringWithoutPassword(TestRole::alice), password), 0) << err_.str();
    EXPECT_EQ(out_.str(),
              "signed in to the cloud as alice on 127.0.0.1:" + std::to_string(server_.port()) + "/kelvora\n");
    EXPECT_EQ(err_.str(), "");
    const auto kept = preferences_.string(CloudAccount::preferenceKey);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->find(password), std::string::npos);
    const auto read = CloudAccount::read(kept, credentials_);
    EXPECT_EQ(read.outcome, CloudAccount::Read::Outcome::found);
    // The credential store keeps the account password; the server sees what is derived from it.
    EXPECT_EQ(read.account.password, server_.serverPassword(TestRole::alice));

    EXPECT_EQ(CloudSignIn::signOut(preferences_, credentials_, out_, err_), 0);
    EXPECT_TRUE(nothingKept());
}

TEST_F(CloudSignInTest, APasswordInTheConnectionStringGoesToTheCredentialStore) {
    const std::string password = server_.password(TestRole::bob);
    const std::string server = "127.0.0.1:" + std::to_string(server_.port()) + "/kelvora";
    const std::string port = std::to_string(server_.port());
    // However the string gives it, the password is kept apart and the rest of the settings stay.
    const std::string forms[] = {
        "postgresql://bob:" + password + "@" + server + "?application_name=x",
        "postgresql://bob@" + server + "?password=" + password + "&application_name=x",
        "host=127.0.0.1 port=" + port + " dbname=kelvora user=bob application_name=x password='" + password + "'",
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form);
        // No password is passed separately, so the one in the string must be what logs in.
        ASSERT_EQ(signIn(form, std::nullopt), 0) << err_.str();
        const auto kept = preferences_.string(CloudAccount::preferenceKey);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->find(password), std::string::npos) << *kept;
        EXPECT_EQ(kept->find("password"), std::string::npos) << *kept;
        // The string is kept in keyword form with quoted values, whichever form it came in, so
        // application_name=x comes back as application_name='x'.
        EXPECT_NE(kept->find("application_name='x'"), std::string::npos) << *kept;
        EXPECT_EQ(CloudAccount::read(kept, credentials_).account.password, server_.serverPassword(TestRole::bob));
    }
}

TEST_F(CloudSignInTest, ASecretBesidesThePasswordIsRefusedAndNamed) {
    const std::string alice = server_.connectionStringWithoutPassword(TestRole::alice);
    const std::string uri = "postgresql://alice@127.0.0.1:" + std::to_string(server_.port()) + "/kelvora";
    const struct {
        std::string connection;
        const char* secret;
    } cases[] = {
        {uri + "?sslpassword=hunter2", "sslpassword"},
        {uri + "?sslmode=disable&sslpassword=hunter2&application_name=x", "sslpassword"},
        {alice + " sslpassword='hunter2'", "sslpassword"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connection);
        // The password given is the right one, so the refusal can only come from the extra secret.
        EXPECT_EQ(signIn(c.connection, server_.password(TestRole::alice)), 1);
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(lines(err_.str()), 1u) << err_.str();
        // The message names the setting but must not repeat its value, which the check for hunter2
        // below makes sure of.
        EXPECT_NE(err_.str().find(std::string("holds ") + c.secret + ", a secret"), std::string::npos) << err_.str();
        EXPECT_NE(err_.str().find("leave it out"), std::string::npos) << err_.str();
        EXPECT_EQ(err_.str().find("hunter2"), std::string::npos);
        EXPECT_TRUE(nothingKept());
    }
}

TEST(CloudAccountRead, AnAccountStoredWithASecretIsUsedWithoutIt) {
    testing::FakeCredentialStore credentials;
    // The URI case shows that the string is also rewritten: the settings come back as quoted
    // keywords in alphabetical order, dbname, host, user. The last case has no secret and comes
    // back as it was.
    const struct {
        std::string stored;
        std::string used;
    } cases[] = {
        {"host='h' sslpassword='hunter2' user='u'", "host='h' user='u'"},
        {"postgresql://u@h/db?sslpassword=hunter2", "dbname='db' host='h' user='u'"},
        {"host='h' user='u'", "host='h' user='u'"},
    };
    for (const auto& c : cases) {
        const auto read = CloudAccount::read(c.stored, credentials);
        // The credential store is empty here, and the account still counts as found.
        EXPECT_EQ(read.outcome, CloudAccount::Read::Outcome::found);
        EXPECT_EQ(read.account.connection, c.used) << c.stored;
    }
}

TEST_F(CloudSignInTest, EveryFailureSaysWhyOnOneLineAndKeepsNothing) {
    const std::string alice = server_.connectionStringWithoutPassword(TestRole::alice);
    const struct {
        std::string connection;
        std::optional<std::string> password;
        const char* reason;
    } cases[] = {
        {alice, "wrong", "password authentication failed"},
        {alice, std::nullopt, "needs an account password"},
        {alice, "", "needs an account password"},
        {server_.connectionStringWithoutPassword(TestRole::outsider), server_.password(TestRole::outsider),
         "not a member of kelvora_users"},
        {"host=kelvora-test.invalid user=alice", "x", ".invalid"},
        {"host=127.0.0.1 nonsense=1", "x", "not one libpq accepts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signIn(c.connection, c.password), 1) << c.connection;
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(lines(err_.str()), 1u) << err_.str();
        EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
        EXPECT_TRUE(nothingKept());
    }
}

TEST_F(CloudSignInTest, AStoreThatRefusesThePasswordKeepsNothing) {
    credentials_.fails = true;
    EXPECT_EQ(signIn(server_.connectionStringWithoutPassword(TestRole::alice), server_.password(TestRole::alice)), 1);
    // The server accepts this login, so the failure comes after it. The account may not stay in
    // the preferences when its password could not be stored.
    EXPECT_FALSE(preferences_.string(CloudAccount::preferenceKey));
}

// Enrolling refuses before it changes anything on the server, except for the
// one-time password, which it uses up.
TEST_F(CloudSignInTest, EnrollingRefusesOnOneLineAndKeepsNothing) {
    server_.createAccountRole("erin", "erin's one-time");
    const std::string erin = server_.connectionString("erin", std::nullopt);
    const struct {
        std::string connection;
        std::optional<std::string> oneTime, password, repeated;
        const char* reason;
    } cases[] = {
        {erin, std::nullopt, "pw", "pw", "one-time password"},
        {erin, "erin's one-time", "", "", "needs an account password"},
        {erin, "erin's one-time", "pw", "pW", "differ"},
        {erin, "erin's one-time", "pw", std::nullopt, "differ"},
        {erin, "not it", "pw", "pw", "password authentication failed"},
        {server_.connectionStringWithoutPassword(TestRole::outsider), server_.serverPassword(TestRole::outsider), "pw",
         "pw", "not a member of kelvora_users"},
        {"host=127.0.0.1 nonsense=1", "x", "pw", "pw", "not one libpq accepts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // enroll is called directly here, so the streams are cleared by hand as signIn does.
        out_.str("");
        err_.str("");
        EXPECT_EQ(CloudSignIn::enroll(c.connection, c.oneTime, c.password, c.repeated, preferences_, credentials_, out_,
                                      err_),
                  1);
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(lines(err_.str()), 1u) << err_.str();
        EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
        EXPECT_TRUE(nothingKept());
    }
    // None of them used up the one-time password.
    EXPECT_EQ(CloudSignIn::enroll(erin, "erin's one-time", "pw", "pw", preferences_, credentials_, out_, err_), 0)
        << err_.str();
    // Shows that the password kept by enrolling leads to the same server password as deriving it
    // afresh from "pw".
    EXPECT_EQ(CloudAccount::read(preferences_.string(CloudAccount::preferenceKey), credentials_).account.password,
              CloudAccount::login(erin, "pw")->account.password);
}

TEST(SplitConnection, KeepsEverySettingButThePassword) {
    // After C++ escaping libpq sees o\'k, which stands for o'k. The result quotes each value,
    // escapes the quote again and sorts the settings by name.
    const auto split = platform::splitConnection("host=h port=5 dbname='my db' user=o\\'k password='p w'");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->password, "p w");
    EXPECT_EQ(split->withoutPassword, "dbname='my db' host='h' port='5' user='o\\'k'");
    // Splitting the result again must change nothing; otherwise a string that is stored and read
    // back would drift.
    const auto again = platform::splitConnection(split->withoutPassword);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->withoutPassword, split->withoutPassword);
    EXPECT_EQ(again->password, std::nullopt);
    EXPECT_TRUE(split->otherSecrets.empty());
    // With no other secret in the string, the two shortened forms are the same; the next test
    // shows where they part.
    EXPECT_EQ(split->withoutSecrets, split->withoutPassword);
    // Broken syntax and an unknown setting both give an empty result, so callers must check before
    // using it.
    EXPECT_FALSE(platform::splitConnection("postgresql://[bad"));
    EXPECT_FALSE(platform::splitConnection("nonsense=1"));
}

TEST(SplitConnection, NamesEverySecretLibpqKnowsAndLeavesThemOutOfWhatMayBeKept) {
    const auto split = platform::splitConnection("host=h sslpassword=s password=p user=u");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->password, "p");
    EXPECT_EQ(split->otherSecrets, std::vector<std::string>{"sslpassword"});
    EXPECT_EQ(split->withoutSecrets, "host='h' user='u'");
    // withoutPassword still holds sslpassword and is not fit for storing; withoutSecrets is the
    // form that leaves out both.
    EXPECT_EQ(split->withoutPassword, "host='h' sslpassword='s' user='u'");
}

// The role the key is derived for is the user the connection logs in as.
TEST(SplitConnection, NamesTheUserItLogsInAsElseLibpqsDefault) {
    EXPECT_EQ(platform::splitConnection("host=h user=carol")->user, "carol");
    EXPECT_EQ(platform::splitConnection("postgresql://dave:pw@h/db")->user, "dave");
    testing::ScopedEnvironment environment;
    // The variable is set in the test process itself, where the splitting runs. It fills in a user
    // the string leaves out and gives way to one the string names, as the last check shows.
    environment.set("PGUSER", "from-the-environment");
    EXPECT_EQ(platform::splitConnection("host=h")->user, "from-the-environment");
    EXPECT_EQ(platform::splitConnection("host=h user=carol")->user, "carol");
}

// What the prompts and the refusals name as the server: where libpq goes.
TEST(SplitConnection, NamesTheServerAsLibpqReachesIt) {
    testing::ScopedEnvironment environment;
    // Values set on the machine running the tests would replace the defaults that some cases
    // expect, such as port 5432.
    for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT"}) environment.unset(name);
    // Host and port lists are paired by position, so a,b with 1,2 gives a:1 and b:2, while a
    // single port serves all hosts. An IPv6 address keeps its brackets to set it apart from the
    // port, and a socket folder is named without a port.
    const struct {
        const char* connection;
        const char* server;
    } cases[] = {
        {"host=db.example port=6543 user=u", "db.example:6543"},
        {"postgresql://u@db.example/kelvora", "db.example:5432"},
        {"postgresql://u@[::1]:7/kelvora", "[::1]:7"},
        {"host=a,b port=1,2", "a:1, b:2"},
        {"host=a,b port=9", "a:9, b:9"},
        {"hostaddr=192.0.2.7", "192.0.2.7:5432"},
        {"host=/run/pg port=7", "/run/pg"},
        {"user=u", "/var/run/postgresql"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::splitConnection(c.connection)->server, c.server) << c.connection;
    environment.set("PGHOST", "from.environment");
    environment.set("PGPORT", "1234");
    EXPECT_EQ(platform::splitConnection("user=u")->server, "from.environment:1234");
    // Each setting falls back by itself: the host comes from the string and the port still from
    // PGPORT.
    EXPECT_EQ(platform::splitConnection("host=h user=u")->server, "h:1234");
}

TEST(CloudSignInPrompt, NamesTheLoginItIsFor) {
    EXPECT_EQ(CloudSignIn::passwordPrompt("password", "postgresql://alice@db.example:6543/kelvora"),
              "password for alice at db.example:6543: ");
    EXPECT_EQ(CloudSignIn::passwordPrompt("one-time password", "host=h port=1 user=dana"),
              "one-time password for dana at h:1: ");
    // A string that cannot be split names no login, so the prompt goes without one instead of
    // failing.
    EXPECT_EQ(CloudSignIn::passwordPrompt("password", "nonsense=1"), "password: ");
    // A name the user gave cannot move the cursor or change colours.
    EXPECT_EQ(CloudSignIn::passwordPrompt("password", "host=h port=1 user='a\x1b[2Jb'").find('\x1b'),
              std::string::npos);
    EXPECT_TRUE(CloudSignIn::holdsPassword("postgresql://alice:pw@h/db"));
    EXPECT_TRUE(CloudSignIn::holdsPassword("host=h password=pw"));
    // An empty password counts as none, and so does a string that cannot be split.
    EXPECT_FALSE(CloudSignIn::holdsPassword("host=h password=''"));
    EXPECT_FALSE(CloudSignIn::holdsPassword("host=h"));
    EXPECT_FALSE(CloudSignIn::holdsPassword("nonsense=1"));
}

}  // namespace
}  // namespace kelvora
