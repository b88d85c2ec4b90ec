// kelvora-phone's cloud commands as real processes against the private
// server, on records that the computer's own code wrote.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/cloud/cloud_account.h"
#include "link/cloud/cloud_field.h"
#include "link/cloud/mac_link_records.h"
#include "link/cloud/postgres_records.h"
#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_payload.h"
#include "support/child_process.h"
#include "support/postgres/cleartext_password_server.h"
#include "support/postgres/private_postgres.h"
#include "support/postgres/test_connection.h"
#include "support/temp_folder.h"
#include "tools/kelvora-phone/cloud_watch.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::PrivatePostgres;
using testing::TestConnection;
using testing::TestRole;

// The same 32 bytes as lanKeyHex below, and the two must stay in step: this form goes into the
// status record, the hex form into the LAN server's key file. If they differed, the phone would
// bring a key that the LAN server does not hold.
const Bytes lanKeyBytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45,
                           0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab,
                           0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
const std::string lanKeyHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const TimePoint updatedAt = TimePoint{} + 1798088400s;  // 2026-12-24T05:00:00Z

// The figures come back in the expected output of "status": 0.125 is shown as "cpu 12.5 %", and
// the loop adds three points, oldest first, at 04:57, 04:58 and 04:59. Changing them here means
// changing the expected text there.
Bytes payloadJson() {
    MacPayload payload;
    payload.snapshot.date = updatedAt;
    payload.snapshot.cpuUsage = 0.125;
    for (int minute = 0; minute < 3; ++minute)
        payload.history.push_back({updatedAt - std::chrono::minutes(3 - minute), 0.25f, {}, {}, 0.5f});
    return payload.jsonData();
}

// A newline at the end adds no empty last line, and empty text gives no lines at all, so the size
// of the result is the number of lines printed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The viewer record's "until" as the account holds it; none without one.
std::optional<TimePoint> viewerUntil(const TestConnection& connection, const std::string& macID) {
    // The query names only the record, not its owner, so the answer depends on the role that the
    // connection signed in with.
    const auto result = connection.exec("SELECT fields::text FROM kelvora.records WHERE record_name = $1",
                                        {MacLinkRecords::viewerRecordName(macID)});
    if (result.rows() == 0) return std::nullopt;
    return MacLinkRecords::viewerUntil(result.value(0, 0));
}

// Each test starts with an empty database, writes status records through the computer's own code,
// then runs kelvora-phone as a child process and compares its exit status and output. The server
// is shared between tests; the HOME folder and the derived keys belong to one test.
class PhoneCloudTest : public ::testing::Test {
protected:
    // The server outlives the test, so records left by an earlier one would otherwise turn up in
    // the lists.
    void SetUp() override { server_.clearData(); }

    // The status record as the computer saves it: its own fields and statement.
    void saveStatus(TestRole role, const std::string& macID, const std::string& name, std::optional<std::string> model,
                    const std::string& alerts = "[]") {
        // One deadline covers the connection and both statements together, not 30 s for each.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        const auto connection = platform::connectToDatabase({server_.connectionString(role), std::nullopt}, deadline);
        // The zone is created by the first record a test saves; later saves for the same role find
        // it there, which must not be an error.
        connection->query("INSERT INTO kelvora.zones (zone_name) VALUES ($1) ON CONFLICT DO NOTHING",
                          {MacLinkRecords::zone}, deadline);
        // The interval of 300 is what "status" prints as "intervalSec: 300".
        MacLinkCloud::Status status{macID, payloadJson(), 300, updatedAt, name, std::move(model), lanKeyBytes, alerts};
        // The fields are built with the role's account key, which the phone has to derive again
        // from the typed password before it can read them.
        PostgresRecords::save(*connection, macID, MacLinkRecords::statusType,
                              MacLinkRecords::statusFields(status, accountKey(role)), deadline);
    }

    // Derives the key from the role's account password and its name, once per role and test, and
    // keeps it in keys_. The reference stays good when another role's key is added, since a
    // std::map does not move its elements.
    const SymmetricKey& accountKey(TestRole role) {
        auto found = keys_.find(role);
        if (found == keys_.end()) {
            found = keys_
                        .emplace(role, MacLinkCrypto::deriveAccountKey(server_.password(role),
                                                                       PrivatePostgres::roleName(role)))
                        .first;
        }
        return found->second;
    }

    // kelvora-phone in a HOME of its own, the password (if any) on standard input.
    ChildProcess::Options phoneOptions(const std::string& input) const {
        // PGPASSFILE points into the temporary folder as well, so libpq reads no password file of
        // whoever runs the tests. The file exists only where a test writes it.
        return {
            input, {"HOME=" + home_.path().string(), "PGPASSFILE=" + (home_.path() / "pgpass").string()}, {}, false};
    }
    std::unique_ptr<ChildProcess> phone(TestRole role, std::vector<std::string> arguments) const {
        // The URI belongs right after the subcommand. With the program and "cloud" put in front,
        // the subcommand is at index 2 and the URI goes in at 3: {"status", "--mac-id", "MAC-A"}
        // becomes program, cloud, status, URI, --mac-id, MAC-A. The caller must therefore pass at
        // least the subcommand.
        arguments.insert(arguments.begin(), {KELVORA_PHONE, "cloud"});
        arguments.insert(arguments.begin() + 3, server_.connectionStringWithoutPassword(role));
        return std::make_unique<ChildProcess>(arguments, phoneOptions(server_.password(role) + "\n"));
    }
    struct Run {
        int status;
        std::string output;
    };
    // Waits for the process to end before taking its output, so the text is complete. Error
    // messages are part of that text, and tests compare them there.
    Run phoneRun(TestRole role, const std::vector<std::string>& arguments) const {
        auto process = phone(role, arguments);
        const int status = process->finish(60s);
        return {status, process->output()};
    }

    // Neither the LAN key nor the account's secrets are in the text.
    void expectNoSecretsIn(const std::string& text, TestRole role) {
        // The LAN key is looked for in hex and in base64, so printing it in either form fails the
        // test.
        for (const std::string& secret : {lanKeyHex, CloudField::base64(lanKeyBytes), server_.password(role),
                                          CloudField::base64(accountKey(role).bytes())}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }

    // A reference to the one server that all these tests use, hence the clearing in SetUp.
    PrivatePostgres& server_ = PrivatePostgres::shared();
    testing::TempFolder home_;
    std::map<TestRole, SymmetricKey> keys_;
};

TEST_F(PhoneCloudTest, ListAndStatusOpenTheComputersRecordsButShowNoKey) {
    saveStatus(TestRole::alice, "MAC-A", "Studio", "Mac14,3");
    // A computer without a model still fills its column, with "-", so the columns after it keep
    // their places.
    saveStatus(TestRole::alice, "MAC-B", "Laptop", std::nullopt);

    const Run list = phoneRun(TestRole::alice, {"list"});
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_EQ(linesOf(list.output), (std::vector<std::string>{"MAC-A\tStudio\tMac14,3\t2026-12-24T05:00:00Z",
                                                              "MAC-B\tLaptop\t-\t2026-12-24T05:00:00Z"}));
    expectNoSecretsIn(list.output, TestRole::alice);

    const Run status = phoneRun(TestRole::alice, {"status", "--mac-id", "MAC-A"});
    EXPECT_EQ(status.status, 0) << status.output;
    // The lines and their order are fixed: seven for the fields, then the alerts. Of the LAN key
    // only its length may appear.
    EXPECT_EQ(linesOf(status.output),
              (std::vector<std::string>{"macID: MAC-A", "name: Studio", "model: Mac14,3",
                                        "updatedAt: 2026-12-24T05:00:00Z", "intervalSec: 300",
                                        "payload: snapshot 2026-12-24T05:00:00Z, cpu 12.5 %, 3 history points",
                                        "lanKey: 32 bytes", "alerts: none"}));
    expectNoSecretsIn(status.output, TestRole::alice);

    const Run withoutModel = phoneRun(TestRole::alice, {"status", "--mac-id", "MAC-B"});
    EXPECT_EQ(withoutModel.status, 0) << withoutModel.output;
    // The newline in front ties the match to a whole line, so "model: -" inside another value
    // would not count.
    EXPECT_NE(withoutModel.output.find("\nmodel: -\n"), std::string::npos) << withoutModel.output;
}

// Records an account wrote to make the phone's terminal its own: each
// control character is shown as an escape, in its own column of its own line.
TEST_F(PhoneCloudTest, HostileNamesAndModelsAreShownEscaped) {
    const struct {
        const char* macID;
        std::string name;
        std::optional<std::string> model;
        const char* shownMacID;
        const char* shownName;
        const char* shownModel;
    } cases[] = {
        {"MAC-A", "\x1b[31mStudio\x1b[0m\x1b]0;owned\x07", "Mac14,3\x1b[2K", "MAC-A",
         "\\x1b[31mStudio\\x1b[0m\\x1b]0;owned\\x07", "Mac14,3\\x1b[2K"},
        {"MAC-B", "Studio\tfake-row\n", "Mac14,3\tMAC-Z\tforged\t2030-01-01T00:00:00Z\r", "MAC-B",
         "Studio\\tfake-row\\n", "Mac14,3\\tMAC-Z\\tforged\\t2030-01-01T00:00:00Z\\r"},
        {"MAC-C",
         "\xc2\x9b"
         "2JWiped",
         "\xc2\x9b"
         "31m",
         "MAC-C", "\\u009b2JWiped", "\\u009b31m"},
        {"MAC-D", "Lab\x7f\x7f", "C:\\x1b", "MAC-D", "Lab\\x7f\\x7f", "C:\\\\x1b"},
        {"MAC-E", "Mac\xff\xfe", "\xe3\x81", "MAC-E", "Mac\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"MAC-F", "仕事用の Mac（二階）", std::nullopt, "MAC-F", "仕事用の Mac（二階）", "-"},
        {"MAC-G\x1b[2J\tforged", "Hall", "Mac14,3", "MAC-G\\x1b[2J\\tforged", "Hall", "Mac14,3"},
    };
    std::vector<std::string> listed;
    // All records are saved before the list is taken, so the rows appear side by side and a name
    // that broke out of its row would disturb the comparison.
    for (const auto& c : cases) {
        saveStatus(TestRole::alice, c.macID, c.name, c.model);
        listed.push_back(std::string(c.shownMacID) + "\t" + c.shownName + "\t" + c.shownModel +
                         "\t2026-12-24T05:00:00Z");
    }

    const Run list = phoneRun(TestRole::alice, {"list"});
    EXPECT_EQ(list.status, 0) << list.output;
    auto lines = linesOf(list.output);
    std::sort(lines.begin(), lines.end());  // in the server's collation, which is not ours
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(lines, listed);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownMacID);
        // The ID is passed raw, as the record holds it; escaping applies to what is shown, not to
        // what is looked up.
        const Run status = phoneRun(TestRole::alice, {"status", "--mac-id", c.macID});
        EXPECT_EQ(status.status, 0) << status.output;
        const auto shown = linesOf(status.output);
        // A newline let through from a name would add a line here and push the later ones down.
        // The check is fatal because the next lines index into the list.
        ASSERT_EQ(shown.size(), 8u) << status.output;
        EXPECT_EQ(shown[0], std::string("macID: ") + c.shownMacID);
        EXPECT_EQ(shown[1], std::string("name: ") + c.shownName);
        EXPECT_EQ(shown[2], std::string("model: ") + c.shownModel);
    }
}

// The active alerts, one line each; what the record holds is escaped, and
// anything but the list of them is said to be unreadable.
TEST_F(PhoneCloudTest, StatusShowsTheActiveAlerts) {
    // In MAC-B the raw string holds JSON escapes, so the control characters exist only once the
    // alerts are parsed, and must be escaped again when printed. Its "since" is shown as text
    // although it is no time. An entry that cannot be read costs one line of its own, as in MAC-C,
    // while a value that is no list gives a single line for the whole field.
    const struct {
        const char* macID;
        std::string alerts;
        std::vector<std::string> shown;
    } cases[] = {
        {"MAC-A",
         R"([{"rule":"cpuTemperature","value":97.0,"threshold":90,"since":"2026-12-24T04:59:00Z"},)"
         R"({"rule":"memoryPressure","value":"critical","threshold":"critical","since":"2026-12-24T04:58:00Z"}])",
         {"alert: cpuTemperature 97.0 (threshold 90) since 2026-12-24T04:59:00Z",
          "alert: memoryPressure critical (threshold critical) since 2026-12-24T04:58:00Z"}},
        {"MAC-B",
         R"([{"rule":"battery\u001b[2J","value":5,"threshold":10,"since":"x\ty"}])",
         {"alert: battery\\x1b[2J 5 (threshold 10) since x\\ty"}},
        {"MAC-C", R"([{"rule":"diskFree"}, 3])", {"alert: (unreadable)", "alert: (unreadable)"}},
        {"MAC-D", R"({"rule":"diskFree"})", {"alerts: (unreadable)"}},
        {"MAC-E", "not json", {"alerts: (unreadable)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.macID);
        saveStatus(TestRole::alice, c.macID, "Studio", "Mac14,3", c.alerts);
        const Run status = phoneRun(TestRole::alice, {"status", "--mac-id", c.macID});
        EXPECT_EQ(status.status, 0) << status.output;
        auto lines = linesOf(status.output);
        // The first seven lines are the record's fields, from macID to lanKey. Without them,
        // begin() + 7 below would lie past the end.
        ASSERT_GE(lines.size(), 7u) << status.output;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()), c.shown);
    }
}

TEST_F(PhoneCloudTest, BrokenFieldsAreNamedAndTheRestIsShown) {
    saveStatus(TestRole::alice, "MAC-A", "Studio", "Mac14,3");
    // A box moved to another field does not open there.
    TestConnection(server_.connectionString(TestRole::alice))
        .exec(
            "SELECT kelvora.put_record(zone_name, record_name, record_type, jsonb_set(fields, '{name}', "
            "fields->'model')) FROM kelvora.records");
    // The model's sealed value now stands in the name field as well. It must fail there and still
    // open in its own place, and one unreadable field must not make the command fail.
    const Run status = phoneRun(TestRole::alice, {"status", "--mac-id", "MAC-A"});
    EXPECT_EQ(status.status, 0) << status.output;
    EXPECT_NE(status.output.find("name: (unreadable)\n"), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("model: Mac14,3\n"), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("unreadable field: name\n"), std::string::npos) << status.output;
    // The list has no room for a separate notice, so the mark stands in the name's column and the
    // other columns remain.
    EXPECT_EQ(linesOf(phoneRun(TestRole::alice, {"list"}).output),
              std::vector<std::string>{"MAC-A\t(unreadable)\tMac14,3\t2026-12-24T05:00:00Z"});
}

TEST_F(PhoneCloudTest, ASecondRoleSeesNothingOfTheFirst) {
    saveStatus(TestRole::alice, "MAC-A", "Studio", "Mac14,3");
    // An account without records is no error: the list is empty and the exit status is 0. Asking
    // for one particular computer that is not there is an error, with status 1.
    const Run list = phoneRun(TestRole::bob, {"list"});
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_EQ(list.output, "");
    const Run status = phoneRun(TestRole::bob, {"status", "--mac-id", "MAC-A"});
    EXPECT_EQ(status.status, 1);
    EXPECT_EQ(status.output, "kelvora-phone: the account holds no status record for MAC-A\n");
    // The watch has to end because the status record is missing, so it does not matter whether
    // anything answers on the given port.
    const Run watch = phoneRun(TestRole::bob, {"watch", "--mac-id", "MAC-A", "--host", "127.0.0.1", "--port", "9"});
    EXPECT_EQ(watch.status, 1) << watch.output;
    // Read with alice's connection, to show that bob's attempt left no viewer record in her
    // account.
    EXPECT_EQ(viewerUntil(TestConnection(server_.connectionString(TestRole::alice)), "MAC-A"), std::nullopt);
}

// The account password as the computer takes it: typed on standard input.
// libpq's password file cannot stand in for it: the key does not follow from
// what logs in.
TEST_F(PhoneCloudTest, SignsInWithTheTypedPasswordOnlyAndFailsOnOneLine) {
    saveStatus(TestRole::alice, "MAC-A", "Studio", "Mac14,3");
    const std::string password = server_.password(TestRole::alice);
    // A line in libpq's format of host, port, database, user and password. It holds the server
    // password that belongs to this role, so a failure with this file in place is not down to a
    // wrong entry.
    const std::string pgpass = "127.0.0.1:" + std::to_string(server_.port()) +
                               ":kelvora:alice:" + server_.serverPassword(TestRole::alice) + "\n";
    // Only the typed account password succeeds. An empty input and an empty line both count as no
    // password, even with a usable file beside them, and a wrong one is not made good by the file.
    const struct {
        const char* name;
        std::string input;
        std::optional<std::string> passwordFile;
        int status;
    } cases[] = {
        {"typed", password + "\n", std::nullopt, 0},
        {"typed wrong", "not the password\n", std::nullopt, 1},
        {"from the password file", "", pgpass, 1},
        {"an empty line is no password", "\n", pgpass, 1},
        {"typed wrong wins over the file", "not the password\n", pgpass, 1},
        {"none anywhere", "", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = home_.path() / "pgpass";
        // Takes away the file of the case before, which would otherwise still be there for a case
        // that wants none.
        std::filesystem::remove(file);
        if (c.passwordFile) {
            // The temporary stream is closed at the end of this statement, so the content is on
            // disk before the process starts. The mode matters too: libpq ignores a password file
            // that group or others can read.
            std::ofstream(file) << *c.passwordFile;
            ::chmod(file.c_str(), 0600);
        }
        // Started directly and not through phone(), which types the right password each time.
        ChildProcess process({KELVORA_PHONE, "cloud", "list", server_.connectionStringWithoutPassword(TestRole::alice)},
                             phoneOptions(c.input));
        EXPECT_EQ(process.finish(60s), c.status) << process.output();
        if (c.status == 0) {
            EXPECT_EQ(linesOf(process.output()).size(), 1u) << process.output();
        } else {
            // A failed sign-in is told in one line, without a usage text or a second message from
            // libpq.
            EXPECT_EQ(linesOf(process.output()).size(), 1u) << process.output();
            EXPECT_TRUE(process.output().starts_with("kelvora-phone: not signed in: ")) << process.output();
            // What was typed must not be repeated in the error.
            EXPECT_EQ(process.output().find("not the password"), std::string::npos);
        }
    }
}

// An impostor asking for the password in the clear learns the server
// password only, which opens nothing the account sealed.
TEST_F(PhoneCloudTest, AServerAskingForThePasswordInTheClearGetsOnlyTheServerPassword) {
    // Stands in for the database server and records the passwords it is sent, so the test can see
    // exactly what leaves the phone.
    const testing::CleartextPasswordServer impostor;
    const std::string connection = impostor.connectionString("alice");
    const std::string accountPassword = server_.password(TestRole::alice);
    ChildProcess process({KELVORA_PHONE, "cloud", "list", connection}, phoneOptions(accountPassword + "\n"));
    EXPECT_EQ(process.finish(60s), 1) << process.output();

    // Repeats in the test what the phone does with the typed password: one value to log in with
    // and one key for the fields. This gives the expected server password to compare with.
    const auto login = CloudAccount::login(connection, std::string(accountPassword));
    ASSERT_TRUE(login);
    const std::string serverPassword = login->account.password.value_or("");
    for (const std::string& sent : impostor.passwords()) EXPECT_NE(sent, accountPassword);
    // Exactly one entry: the phone sent the server password and did not try again with anything
    // else.
    EXPECT_EQ(impostor.passwords(), std::vector<std::string>{serverPassword});
    // Having the server password must not be enough to read the sealed fields; those need the key
    // from the login.
    EXPECT_FALSE(testing::serverPasswordOpensSealedFields(serverPassword, login->key, "alice"));
}

// Adds what a watch needs: a status record for MAC-A, a LAN server that can be started with the
// key from that record, and a connection of its own for reading the viewer record while the phone
// runs.
class PhoneCloudWatchTest : public PhoneCloudTest {
protected:
    // The base goes first, because it clears the database and would wipe the status record saved
    // after it.
    void SetUp() override {
        PhoneCloudTest::SetUp();
        saveStatus(TestRole::alice, "MAC-A", "Studio", "Mac14,3");
        keyFile_ = home_.path() / "lan.key";
        std::ofstream(keyFile_) << lanKeyHex << "\n";
        ::chmod(keyFile_.c_str(), 0600);
    }

    // A LAN server with the status record's key, and its port.
    std::string startLanHost() {
        // The server chooses its port and prints it, so the test waits for that line before it
        // starts a phone.
        lanHost_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{LAN_HOST, "--key-file", keyFile_.string(), "--mac-id", "MAC-A"});
        const auto port = lanHost_->waitForLine(std::regex("port ([0-9]+)"), 10s);
        // ASSERT_TRUE can't be used here, as it returns without a value. The failure is noted and
        // the test goes on with port "0".
        EXPECT_TRUE(port.has_value()) << lanHost_->output();
        return port.value_or("0");
    }

    // Polls the viewer record until `accept` holds for its "until", or the time is up.
    template <typename Accept>
    std::optional<TimePoint> awaitUntil(Accept accept, std::chrono::seconds timeout = 15s) {
        // The record is read at least once. When time runs out, the last value read is returned
        // even if `accept` refused it, so callers have to check the result themselves.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto until = viewerUntil(alice_, "MAC-A");
            if ((until && accept(*until)) || std::chrono::steady_clock::now() >= deadline) return until;
            std::this_thread::sleep_for(50ms);
        }
    }

    std::filesystem::path keyFile_;
    std::unique_ptr<ChildProcess> lanHost_;
    // One connection serves all the polls. It can use server_ here because the base class's
    // members are set up before this one.
    TestConnection alice_{server_.connectionString(TestRole::alice)};
};

TEST_F(PhoneCloudWatchTest, RenewsTheViewerWhileWatchingAndLetsItLapseAfter) {
    const std::string port = startLanHost();
    // Taken before the process starts, so the first write cannot be earlier than this.
    const auto started = std::chrono::system_clock::now();
    auto watch = phone(TestRole::alice, {"watch", "--mac-id", "MAC-A", "--for", "4", "--count", "3", "--host",
                                         "127.0.0.1", "--port", port});

    const auto first = awaitUntil([](TimePoint) { return true; });
    ASSERT_TRUE(first.has_value()) << watch->output();
    // With "--for 4" the first "until" lies about 4 s after its write. One second of slack is
    // allowed below, and a tenth above the moment of reading.
    EXPECT_GE(*first, started + 3s);
    EXPECT_LE(*first, std::chrono::system_clock::now() + 4s + 100ms);
    // Renewed at half the period, well before it lapses.
    const auto renewed = awaitUntil([&](TimePoint until) { return until > *first; }, 6s);
    // If no renewal came, awaitUntil gives back the old value, which is not greater; a record that
    // is gone compares as less. Both fail here.
    EXPECT_GT(renewed, first) << watch->output();

    EXPECT_EQ(watch->finish(60s), 0) << watch->output();
    const auto ended = std::chrono::system_clock::now();
    const std::regex payloadLine("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\t[0-9]+ history points");
    auto lines = linesOf(watch->output());
    // One line for the alerts, then one for each of the three payloads asked for with "--count 3".
    ASSERT_EQ(lines.size(), 4u) << watch->output();
    EXPECT_EQ(lines[0], "alerts: none") << "the status record's, before the first payload";
    // The alerts line has another form, so it is taken off before the rest are matched against the
    // payload pattern.
    lines.erase(lines.begin());
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, payloadLine)) << line;
    expectNoSecretsIn(watch->output(), TestRole::alice);

    // Left as the last renewal wrote it: not deleted, not moved back, lapsing
    // within the period; the process that could move it is gone.
    const auto last = viewerUntil(alice_, "MAC-A");
    ASSERT_TRUE(last.has_value());
    EXPECT_GE(*last, *renewed);
    // The last renewal was written before `ended`, so its "until" can be at most 4 s after it.
    EXPECT_LE(*last, ended + 4s);
}

TEST_F(PhoneCloudWatchTest, StopsOnSigtermAndLeavesTheViewerRecord) {
    const std::string port = startLanHost();
    auto watch =
        phone(TestRole::alice, {"watch", "--mac-id", "MAC-A", "--for", "4", "--host", "127.0.0.1", "--port", port});
    // Waits for a payload first, so that the signal meets a watch that is fully running. Without
    // "--count" nothing else would end it.
    ASSERT_TRUE(watch->waitForLine(std::regex("(.*) history points"), 20s)) << watch->output();
    watch->terminate();
    // Being told to stop is a normal end, with status 0, and it must not wait for the next renewal
    // or payload to be long overdue.
    EXPECT_EQ(watch->finish(10s), 0) << watch->output();
    EXPECT_TRUE(viewerUntil(alice_, "MAC-A").has_value());
}

// A phone keeps watching: it keeps the viewer record ahead and tries again,
// until the computer leaves the account.
TEST_F(PhoneCloudWatchTest, KeepsRenewingWhileTheLanLinkFailsAndEndsWhenTheComputerIsGone) {
    // The socket is kept open until the end of the test, so that no other process can take the
    // port and start answering on it.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, which lets the system pick a free one; getsockname then
    // tells which.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string closedPort = std::to_string(ntohs(address.sin_port));  // bound, never listening: refused

    auto watch = phone(TestRole::alice,
                       {"watch", "--mac-id", "MAC-A", "--for", "2", "--host", "127.0.0.1", "--port", closedPort});
    // The first two waits, 1 s and then 2 s, show that the pause grows from one failure to the
    // next.
    ASSERT_TRUE(watch->waitForLine(std::regex("kelvora-phone: cannot connect to 127.0.0.1 port [0-9]+; trying "
                                              "again in (1) s"),
                                   20s))
        << watch->output();
    ASSERT_TRUE(watch->waitForLine(std::regex(".*trying again in (2) s"), 20s)) << watch->output();
    // By now the link has failed twice. A later "until" after this one shows that the renewals,
    // due every second with "--for 2", do not depend on the LAN.
    const auto first = awaitUntil([](TimePoint) { return true; });
    ASSERT_TRUE(first.has_value());
    EXPECT_GT(awaitUntil([&](TimePoint until) { return until > *first; }), first);

    // Removes the status record, as when the computer leaves the account. Unlike a refused
    // connection this ends the watch, with status 1.
    alice_.exec("SELECT kelvora.delete_record('MacLink', 'MAC-A')");
    EXPECT_EQ(watch->finish(30s), 1) << watch->output();
    EXPECT_NE(watch->output().find("kelvora-phone: the Mac MAC-A has no status record any more\n"), std::string::npos)
        << watch->output();
    ::close(probe);
}

// Without mDNS (here: no daemon, or no Mac advertising) the watch keeps
// looking, and says once how to give the address instead.
TEST_F(PhoneCloudWatchTest, FailedLookUpsSuggestTheAddressOnce) {
    // Without "--host" and "--port" the phone has to look the computer up itself.
    auto watch = phone(TestRole::alice, {"watch", "--mac-id", "MAC-A", "--for", "30"});
    const std::regex hint(".*give the Mac's address with --host HOST --port PORT.*");
    ASSERT_TRUE(watch->waitForLine(hint, 30s)) << watch->output();
    // The pauses grow, so one of 8 s comes only after several failures, each of which had the
    // chance to repeat the hint. Counting earlier would prove little.
    ASSERT_TRUE(watch->waitForLine(std::regex(".*trying again in (8) s"), 30s)) << watch->output();
    watch->terminate();
    EXPECT_EQ(watch->finish(10s), 0) << watch->output();
    const auto lines = linesOf(watch->output());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return std::regex_match(line, hint); }),
              1)
        << watch->output();
}

// The computer counts an "until" as at most 15 minutes from when it first
// reads it: a long watch is renewed well before that.
TEST(PhoneCloudWatchRenewal, AtHalfThePeriodAndAtLeastEveryFiveMinutes) {
    struct Case {
        std::chrono::seconds viewFor;
        std::chrono::milliseconds every;
    };
    // Half the period, but no more than 300 s: 3 s gives 1.5 s, so the result must keep fractions
    // of a second; 600 s just reaches the cap, and 601 s would give 300.5 s without it.
    for (const Case& c :
         {Case{2s, 1s}, Case{3s, 1500ms}, Case{30s, 15s}, Case{600s, 300s}, Case{601s, 300s}, Case{86400s, 300s}}) {
        EXPECT_EQ(CloudWatch::renewalPeriod(c.viewFor), c.every) << c.viewFor.count();
    }
}

TEST(PhoneCloudArguments, BadArgumentsAreRefusedBeforeAnyPassword) {
    // Missing parts, an unknown subcommand and values just outside their range: 1 and 86401 for
    // "--for", 0 for "--count", 0 and 65536 for a port. "--host" without "--port" is refused as
    // well, both for the watch and for the app.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"cloud"},
             {"cloud", "list"},
             {"cloud", "status", "URI"},
             {"cloud", "watch", "URI"},
             {"cloud", "watch", "URI", "--mac-id", "M", "--for", "1"},
             {"cloud", "watch", "URI", "--mac-id", "M", "--for", "86401"},
             {"cloud", "watch", "URI", "--mac-id", "M", "--count", "0"},
             {"cloud", "watch", "URI", "--mac-id", "M", "--host", "h"},
             {"cloud", "fly", "URI"},
             // The app's own options, refused before it opens.
             {"--host", "h"},
             {"--port", "0"},
             {"--host", "h", "--port", "65536"},
             {"--host", "h", "--port", "1", "--fly"},
         }) {
        std::vector<std::string> argv{KELVORA_PHONE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess phone(argv);
        EXPECT_EQ(phone.finish(), 1) << arguments.size();
        EXPECT_TRUE(phone.output().starts_with("kelvora-phone: ")) << phone.output();
        // The prefix alone would also fit a failed sign-in. Asking for the usage text or a "bad"
        // message shows that the arguments themselves were the reason.
        const bool says =
            phone.output().find("usage:") != std::string::npos || phone.output().starts_with("kelvora-phone: bad ");
        EXPECT_TRUE(says) << phone.output();
    }
}

}  // namespace
}  // namespace kelvora
