// Signing in and out with the real executable, in a HOME of its own with no
// keyring, so the password goes to the private credential file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "link/cloud/cloud_account.h"
#include "link/cloud/cloud_field.h"
#include "link/cloud/mac_link_records.h"
#include "link/cloud/postgres_records.h"
#include "link/wire/mac_link_crypto.h"
#include "platform/database_connection.h"
#include "platform/linux/desktop/system_credential_store.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/postgres/cleartext_password_server.h"
#include "support/postgres/private_postgres.h"
#include "support/private_keyring.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::PrivatePostgres;
using testing::TestRole;

// What a finished child left behind. The status is its exit code, or -1 when it ended by a signal,
// so a crash cannot pass for the 0 or 1 the tests compare with.
struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test gets a new, empty home_, while server_ is a reference to a server the fixture does not
// own, so roles and rows made there are not undone by the fixture. The tests run a program to its
// end and then search the files under home_ to see what it kept and where.
class CloudSignInEndToEnd : public ::testing::Test {
protected:
    ProcessRun kelvora(const QStringList& arguments, const std::string& input = {}) const {
        return run(KELVORA_EXECUTABLE, arguments, input);
    }
    ProcessRun phone(const QStringList& arguments, const std::string& input = {}) const {
        return run(KELVORA_PHONE, arguments, input);
    }
    // Builds on the environment of the test process, then moves HOME and the two XDG folders under
    // home_, so that kelvora and kelvora-phone started by one test share the same files.
    ProcessRun run(const char* program, const QStringList& arguments, const std::string& input) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(home_.path().string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.path() / "config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((home_.path() / "data").string()));
        // A bus address or runtime folder inherited from the desktop could lead the child to the
        // real keyring of whoever runs the tests. The two PG variables would let libpq find a
        // password that the test did not give.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PGPASSWORD", "PGPASSFILE"})
            environment.remove(name);
        // Must come after the removal above, which would otherwise take the test's own bus address
        // away again.
        if (sessionBus_) environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(*sessionBus_));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        // The input is buffered until the child takes it, and closing the channel takes effect
        // after it is written. A program that asks for more lines than it was given then reads end
        // of file instead of waiting until the timeout.
        process.write(input.data(), static_cast<qint64>(input.size()));
        process.closeWriteChannel();
        // A child still running after a minute is reported here; the code below goes on with
        // whatever status and output there is by then.
        EXPECT_TRUE(process.waitForFinished(60'000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    }
    // The files under HOME holding any of the texts.
    std::vector<std::filesystem::path> filesHolding(const std::vector<std::string>& texts) const {
        // The whole tree is read, so a secret in an unexpected file shows up as well. A file is
        // listed once for each text it holds: one with both of two texts appears twice. Tests that
        // compare with an exact list therefore pass a single text, and those that pass several
        // expect an empty list. An empty text would match each file read.
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
            if (!entry.is_regular_file()) continue;
            // Binary mode and a search in the full contents let raw key bytes, zeros included, be
            // found like ordinary text.
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream contents;
            contents << in.rdbuf();
            for (const auto& text : texts) {
                if (contents.str().find(text) != std::string::npos) found.push_back(entry.path());
            }
        }
        return found;
    }
    // The same HOME and variables, with all three standard streams on a terminal of its own.
    testing::ChildProcess onTerminal(const std::string& connection) const {
        testing::ChildProcess::Options options;
        options.environment = {"HOME=" + home_.path().string(), "XDG_CONFIG_HOME=" + (home_.path() / "config").string(),
                               "XDG_DATA_HOME=" + (home_.path() / "data").string()};
        // The same four names that run() removes, and to be kept in step with them. sessionBus_ is
        // not passed on here, so a sign-in on the terminal works without a keyring even in a test
        // that sets it.
        options.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PGPASSWORD", "PGPASSFILE"};
        options.terminal = true;
        return testing::ChildProcess({KELVORA_EXECUTABLE, "--cloud-sign-in", connection}, options);
    }
    // This path and the next follow from the XDG folders set in run() and onTerminal(): changing
    // those means changing these.
    std::filesystem::path preferences() const { return home_.path() / "config" / "kelvora" / "preferences.json"; }
    std::filesystem::path passwordFile() const { return home_.path() / "data" / "kelvora" / "cloudPassword"; }
    // Counts line ends, not pieces of text: "a\nb" gives 1 and "a" gives 0. An expected count of 1
    // thus also requires that the message ends its line.
    static size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

    PrivatePostgres& server_ = PrivatePostgres::shared();
    testing::TempFolder home_;
    // Read by run() at each start, so a test sets it before running the program it is meant for.
    std::optional<std::string> sessionBus_;  // none: no session bus, so the private files keep the secrets
};

// The connection string carries no password, so standard input is the only source of it. Signing
// out must then undo both halves of what signing in wrote: the account in the preferences and the
// password in the credential file.
TEST_F(CloudSignInEndToEnd, SignsInWithThePasswordFromStandardInputAndOutAgain) {
    const std::string password = server_.password(TestRole::alice);
    const QString connection = QString::fromStdString(server_.connectionStringWithoutPassword(TestRole::alice));
    const ProcessRun in = kelvora({"--cloud-sign-in", connection}, password + "\n");
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(lines(in.out), 1u);
    EXPECT_NE(in.out.find("alice"), std::string::npos) << in.out;
    EXPECT_NE(in.out.find("127.0.0.1:" + std::to_string(server_.port())), std::string::npos) << in.out;
    EXPECT_EQ(in.err, "");

    // The password, and the key it gives, are in the credential file only.
    const SymmetricKey key = MacLinkCrypto::deriveAccountKey(password, "alice");
    // The key is searched for in both forms it could be written in, raw and base64, and no file
    // may hold either. Only the password is kept, and the key can be derived from it again.
    const std::string keyBytes(key.bytes().begin(), key.bytes().end());
    // Comparing with a list of exactly one path checks two things: the password was kept, and no
    // second file has a copy.
    EXPECT_EQ(filesHolding({password}), std::vector<std::filesystem::path>{passwordFile()});
    EXPECT_TRUE(filesHolding({keyBytes, CloudField::base64(key.bytes())}).empty());
    EXPECT_EQ(in.out.find(password), std::string::npos);
    EXPECT_EQ(filesHolding({"cloudAccount"}), std::vector<std::filesystem::path>{preferences()});

    const ProcessRun out = kelvora({"--cloud-sign-out"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(lines(out.out), 1u);
    EXPECT_TRUE(filesHolding({"cloudAccount", password}).empty());
    // The file itself has to go; one left behind empty would pass the search above but not this.
    EXPECT_FALSE(std::filesystem::exists(passwordFile()));
}

// What the terminal shows, every byte: the prompt naming the login, no echo of
// what was typed, the outcome. A password the string holds is not asked for.
TEST_F(CloudSignInEndToEnd, OnATerminalThePasswordIsAskedForByNameAndNotEchoed) {
    const std::string password = server_.password(TestRole::alice);
    const std::string withoutPassword = server_.connectionStringWithoutPassword(TestRole::alice);
    const std::string server = "127.0.0.1:" + std::to_string(server_.port());
    // The program writes "\n"; the terminal turns it into "\r\n" on the way out, and the
    // comparison below is of the terminal's bytes.
    const std::string signedIn = "signed in to the cloud as alice on " + server + "/kelvora\r\n";
    // An empty prompt marks the case in which nothing is asked: the loop then neither waits nor
    // types, and the outcome must be the whole output.
    const struct {
        const char* what;
        std::string connection;
        std::string prompt;
        std::string typed;
    } cases[] = {
        {"asked for", withoutPassword, "password for alice at " + server + ": ", password + "\n"},
        {"held by the string", withoutPassword + " password='" + password + "'", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ChildProcess child = onTerminal(c.connection);
        if (!c.prompt.empty()) {
            // Typing has to wait for the prompt. Text sent before the program has turned echo off
            // could be shown by the terminal, and the test would fail for a reason of its own
            // making.
            ASSERT_TRUE(child.waitForText(c.prompt, 30s)) << child.output();
            child.type(c.typed);
        }
        EXPECT_EQ(child.finish(60s), 0) << child.output();
        // The line end typed was not echoed either: the program ends the prompt's line itself.
        EXPECT_EQ(child.output(), c.prompt + (c.prompt.empty() ? "" : "\r\n") + signedIn);
        // Both cases use the same home_, so the second signs in over the account the first one
        // kept, and there must still be just one file with the password.
        EXPECT_EQ(filesHolding({password}), std::vector<std::filesystem::path>{passwordFile()});
    }
}

// A keyring that answers but cannot take the password says what to do on the
// line before the outcome; nothing is kept anywhere.
TEST_F(CloudSignInEndToEnd, AKeyringThatCannotKeepThePasswordSaysWhatToDo) {
    // Each make is a member function of PrivateKeyring, which std::function calls on the keyring
    // passed to it. It puts a running keyring into the state named by the case and returns false
    // if that did not work.
    const struct {
        const char* what;
        std::function<bool(testing::PrivateKeyring&)> make;
        const char* hint;
    } cases[] = {
        {"locked", &testing::PrivateKeyring::lock, "the keyring's default collection is locked: unlock it"},
        {"without a default collection", &testing::PrivateKeyring::removeLoginKeyring,
         "the keyring has no default collection: create one"},
    };
    const std::string password = server_.password(TestRole::alice);
    const QString connection = QString::fromStdString(server_.connectionStringWithoutPassword(TestRole::alice));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new keyring for each case, so that the locked collection of the first is not what the
        // second one meets.
        testing::PrivateKeyring keyring;
        ASSERT_TRUE(keyring.running()) << keyring.failure();
        ASSERT_TRUE(c.make(keyring));
        sessionBus_ = keyring.busAddress();
        const ProcessRun in = kelvora({"--cloud-sign-in", connection}, password + "\n");
        // The server would accept this password; the failure comes from keeping it. Together the
        // checks fix the whole shape of the error: two lines, the hint at the very start, the
        // outcome at the very end.
        EXPECT_EQ(in.status, 1);
        EXPECT_EQ(in.out, "");
        EXPECT_EQ(lines(in.err), 2u) << in.err;
        EXPECT_EQ(in.err.find("kelvora: credentials: " + std::string(c.hint)), 0u) << in.err;
        EXPECT_NE(in.err.find("; or sign in where no keyring answers on the session bus"), std::string::npos) << in.err;
        EXPECT_TRUE(
            in.err.ends_with("\nkelvora: not signed in: the password could not be kept in the credential store\n"))
            << in.err;
        // With a keyring on the bus, the private credential file must not serve as a silent
        // fallback, and the account must not be kept without its password.
        EXPECT_TRUE(filesHolding({password, "cloudAccount"}).empty());
    }
}

// The wrong password is a phrase of its own so that it can be searched for, both in the message
// and in the files afterwards.
TEST_F(CloudSignInEndToEnd, AWrongPasswordSaysWhyAndKeepsNothing) {
    const QString connection = QString::fromStdString(server_.connectionStringWithoutPassword(TestRole::alice));
    const ProcessRun in = kelvora({"--cloud-sign-in", connection}, "not the password\n");
    EXPECT_EQ(in.status, 1);
    EXPECT_EQ(in.out, "");
    EXPECT_EQ(lines(in.err), 1u) << in.err;
    EXPECT_EQ(in.err.find("not the password"), std::string::npos);
    // One plain line: whose login was refused and what to do, none of libpq's inner workings.
    EXPECT_EQ(
        in.err.find("kelvora: not signed in: the server refused the login of alice at 127.0.0.1:" +
                    std::to_string(server_.port()) + ": password authentication failed (a wrong account password"),
        0u)
        << in.err;
    // Pieces of libpq's verbose error text, among them 28P01, the SQLSTATE of a failed password
    // login.
    for (const char* inner : {"LOCATION", "28P01", "FATAL", "connection to server"})
        EXPECT_EQ(in.err.find(inner), std::string::npos) << inner << " in " << in.err;
    EXPECT_TRUE(filesHolding({"cloudAccount", "not the password"}).empty());
}

// Two runs in one HOME. The first is refused for its sslpassword although the account password is
// right, and must leave nothing behind; the second gives the password inside the URI, which is
// accepted and taken out before the string is kept.
TEST_F(CloudSignInEndToEnd, NoSecretOfTheConnectionStringReachesThePreferencesFile) {
    const std::string password = server_.password(TestRole::alice);
    const std::string uri = "postgresql://alice@127.0.0.1:" + std::to_string(server_.port()) + "/kelvora";

    const ProcessRun refused =
        kelvora({"--cloud-sign-in", QString::fromStdString(uri + "?sslpassword=hunter2")}, password + "\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(lines(refused.err), 1u) << refused.err;
    EXPECT_NE(refused.err.find("sslpassword"), std::string::npos) << refused.err;
    EXPECT_TRUE(filesHolding({"hunter2", "sslpassword", password}).empty());

    // Only an empty line arrives on standard input, so a successful sign-in must have used the
    // password in the URI.
    const ProcessRun in = kelvora({"--cloud-sign-in", QString::fromStdString(uri + "?password=" + password)}, "\n");
    ASSERT_EQ(in.status, 0) << in.err;
    const std::string kept = testing::fileContents(preferences());
    EXPECT_NE(kept.find("cloudAccount"), std::string::npos) << kept;
    // Searches for the setting's name, not its value: the stored string may not even have an empty
    // password setting left in it.
    EXPECT_EQ(kept.find("password"), std::string::npos) << kept;
    EXPECT_EQ(filesHolding({password}), std::vector<std::filesystem::path>{passwordFile()});
}

TEST_F(CloudSignInEndToEnd, ACredentialFolderNotPrivatelyTheUsersIsNotUsedAndSaysWhy) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
    const std::filesystem::path folder = passwordFile().parent_path();
    const std::filesystem::path elsewhere = home_.path() / "elsewhere";
    // In the first case the user does own the folder the link leads to, and it is refused all the
    // same, because the link stands where the folder should be. In the second the folder is a real
    // one with a foreign owner.
    const struct {
        const char* what;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"a link to a folder of the user's",
         [&] {
             std::filesystem::create_directories(elsewhere);
             std::filesystem::create_directories(folder.parent_path());
             std::filesystem::create_directory_symlink(elsewhere, folder);
         },
         "is not a folder of this user's own"},
        {"another user's folder open to all",
         [&] {
             std::filesystem::create_directories(folder);
             // An ASSERT inside the lambda leaves only the lambda, so after a failure here the
             // loop still runs the program. The mode is set by chmod because the umask would cut
             // it down at creation.
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
         },
         "is not a folder of this user's own"},
    };
    const std::string password = server_.password(TestRole::alice);
    const QString connection = QString::fromStdString(server_.connectionStringWithoutPassword(TestRole::alice));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both paths are cleared because the cases share home_, and a link cannot be made where a
        // folder stands. remove_all on a link removes the link, not what it leads to, hence a
        // separate call for each.
        std::filesystem::remove_all(elsewhere);
        std::filesystem::remove_all(folder);
        c.make();
        const ProcessRun in = kelvora({"--cloud-sign-in", connection}, password + "\n");
        EXPECT_EQ(in.status, 1);
        EXPECT_EQ(in.err, "kelvora: credentials: " + folder.string() + " " + c.why +
                              "; no secret is read or kept there\n"
                              "kelvora: not signed in: the password could not be kept in the credential store\n");
        // The folder the link led to lies under home_ too, so a password written through the link
        // would be found here.
        EXPECT_TRUE(filesHolding({password, "cloudAccount"}).empty());
    }
}

// An impostor asking for the password in the clear learns the server
// password from sign-in, and only the administrator's one-time password from
// enrolling (the server password goes as a verifier); never the account
// password, and nothing that opens a sealed field.
TEST_F(CloudSignInEndToEnd, AServerAskingForThePasswordInTheClearNeverGetsTheAccountPassword) {
    const testing::CleartextPasswordServer impostor;
    const std::string connection = impostor.connectionString("carol");
    const std::string accountPassword = "the account password";
    const std::string oneTime = "the administrator's one-time password";
    const QString uri = QString::fromStdString(connection);
    // Each of the three runs reaches the impostor with one password, and all fail. Their order
    // matters, as the list of recorded passwords is compared in sequence below: sign-in,
    // enrolling, phone.
    EXPECT_EQ(kelvora({"--cloud-sign-in", uri}, accountPassword + "\n").status, 1);
    EXPECT_EQ(kelvora({"--cloud-enroll", uri}, oneTime + "\n" + accountPassword + "\n").status, 1);
    EXPECT_EQ(phone({"cloud", "list", uri}, accountPassword + "\n").status, 1);

    // Derives in the test what the programs derived for themselves, so that the recorded passwords
    // can be compared with the expected server password.
    const auto login = CloudAccount::login(connection, std::string(accountPassword));
    ASSERT_TRUE(login);
    const std::string serverPassword = login->account.password.value_or("");
    for (const std::string& sent : impostor.passwords()) EXPECT_NE(sent, accountPassword);
    // Sign-in and the phone send the derived server password, and enrolling sends the one-time
    // password. The exact list also rules out a further attempt with something else.
    EXPECT_EQ(impostor.passwords(), (std::vector<std::string>{serverPassword, oneTime, serverPassword}));
    EXPECT_FALSE(testing::serverPasswordOpensSealedFields(serverPassword, login->key, "carol"));
}

// The administrator creates the role with a one-time password; the user
// enrolls, and from then on only the server password logs in. The phone,
// given the account password, opens what the computer's key sealed.
TEST_F(CloudSignInEndToEnd, EnrollingTurnsTheOneTimePasswordIntoTheServerPassword) {
    const std::string role = "dana";
    const std::string oneTime = "one-time for dana";
    const std::string accountPassword = "dana's account password";
    server_.createAccountRole(role, oneTime);
    const std::string connection = server_.connectionString(role, std::nullopt);
    const QString uri = QString::fromStdString(connection);

    // Before enrolling, the account password does not log in: the message says what to do.
    const ProcessRun early = kelvora({"--cloud-sign-in", uri}, oneTime + "\n");
    EXPECT_EQ(early.status, 1);
    EXPECT_NE(early.err.find("kelvora --cloud-enroll URI"), std::string::npos) << early.err;

    // The order of the lines counts: first the one-time password, which logs in, then the account
    // password, from which the new server password is made.
    const ProcessRun enroll = kelvora({"--cloud-enroll", uri}, oneTime + "\n" + accountPassword + "\n");
    ASSERT_EQ(enroll.status, 0) << enroll.err;
    EXPECT_EQ(enroll.out.find("signed in to the cloud as dana"), 0u) << enroll.out;
    EXPECT_EQ(filesHolding({accountPassword}), std::vector<std::filesystem::path>{passwordFile()});

    const auto login = CloudAccount::login(connection, std::string(accountPassword));
    ASSERT_TRUE(login);
    // A DatabaseFailure of whatever kind counts as not logging in, an unreachable server included.
    // The last of the three checks below must succeed, which shows that the two refusals were not
    // due to the connection.
    const auto logsIn = [&](const std::string& password) {
        try {
            platform::connectToDatabase({connection, password}, std::chrono::steady_clock::now() + 30s);
            return true;
        } catch (const platform::DatabaseFailure&) {
            return false;
        }
    };
    EXPECT_FALSE(logsIn(oneTime));
    EXPECT_FALSE(logsIn(accountPassword));
    EXPECT_TRUE(logsIn(login->account.password.value_or("")));
    // The one-time password worked once.
    const ProcessRun again = kelvora({"--cloud-enroll", uri}, oneTime + "\n" + "another password\n");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("password authentication failed"), std::string::npos) << again.err;
    // The failed second enrolling changed nothing: the first account password still signs in.
    EXPECT_EQ(kelvora({"--cloud-sign-in", uri}, accountPassword + "\n").status, 0);

    // A record sealed with the key of what the computer kept opens on the phone.
    const auto kept = platform::chooseCredentialStore(passwordFile().parent_path());
    // Reads back, in the test process, what the program stored, so the record below is sealed with
    // a key that comes from the kept password and not from the one written in this test.
    const auto read = CloudAccount::read(connection, *kept);
    ASSERT_TRUE(read.key);
    // One limit of 30 seconds for connecting, adding the zone and saving the record together, not
    // for each.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const auto database = platform::connectToDatabase(read.account, deadline);
    database->query("INSERT INTO kelvora.zones (zone_name) VALUES ($1) ON CONFLICT DO NOTHING", {MacLinkRecords::zone},
                    deadline);
    // The time is given in seconds since 1970: 1798088400 is 20811 days and 5 hours, which is the
    // 2026-12-24T05:00:00Z expected in the phone's list.
    const MacLinkCloud::Status status{"MAC-D",  Bytes{'{', '}'}, 300,         TimePoint{} + 1798088400s,
                                      "Dana's", std::nullopt,    Bytes(32, 7)};
    PostgresRecords::save(*database, "MAC-D", MacLinkRecords::statusType,
                          MacLinkRecords::statusFields(status, *read.key), deadline);
    // The phone gets only the URI and the account password and derives its own key; it can list
    // the record because both derivations agree.
    const ProcessRun list = phone({"cloud", "list", uri}, accountPassword + "\n");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "MAC-D\tDana's\t-\t2026-12-24T05:00:00Z\n");
}

}  // namespace
}  // namespace kelvora
