/*
 * Runs PostgresCloud against a PostgreSQL server and checks what lands in its tables, which code
 * each failure becomes, and when connections open and close. Operations are asynchronous: finish
 * starts one, waits on this thread's loop for its callback and returns the failure, which codeOf
 * or accountErrorOf turns into a value to compare. Rows and sessions are inspected over separate
 * connections, outside the cloud under test. The fixture tests share one server, so those that
 * alter a role or rename the schema put it back themselves.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/cloud/cloud_field.h"
#include "link/cloud/mac_link_records.h"
#include "link/cloud/postgres_cloud.h"
#include "link/wire/mac_link_crypto.h"
#include "support/postgres/private_postgres.h"
#include "support/postgres/test_connection.h"
#include "support/silent_listener.h"
#include "support/wait_for.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::PrivatePostgres;
using testing::TestConnection;
using testing::TestRole;
using Outcome = CloudAccount::Read::Outcome;

// Every operation ends well within this, whatever the server does.
constexpr int operationBoundMs = 40'000;

// As the account is read where it is kept: the key and the server password derived from the account password.
CloudAccount::Read accountFor(const std::string& connection, std::optional<std::string> password) {
    // The outcome is still found, because there is an account; only the password and what would be
    // derived from it are empty. checkAccount is expected to report that as notSignedIn.
    if (!password) return {Outcome::found, {connection, std::nullopt}, std::nullopt};
    return CloudAccount::signedIn(connection, std::move(*password));
}

// The code of a CloudServiceError, -1 for success, -2 for any other failure.
int codeOf(const std::exception_ptr& failure) {
    // A null pointer must be caught here, since rethrowing one is undefined behaviour.
    if (!failure) return -1;
    try {
        std::rethrow_exception(failure);
    } catch (const CloudServiceError& e) {
        return e.code();
    } catch (...) {
        return -2;
    }
}

// Gives none both for success and for a failure of another type, so it can confirm a particular
// account error but cannot show that a call succeeded.
std::optional<MacLinkCloudError::Code> accountErrorOf(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const MacLinkCloudError& e) {
        return e.code();
    } catch (...) {
    }
    return std::nullopt;
}

class PostgresCloudTest : public ::testing::Test {
protected:
    // The server object is shared and not owned by the fixture; only its data is cleared, so
    // settings altered on a role would carry over into the next test.
    void SetUp() override {
        server_ = &PrivatePostgres::shared();
        server_->clearData();
    }

    // Pairs a connection string that has no password with the account password, from which
    // signedIn derives the rest. The direct connections made by as() use a complete connection
    // string instead.
    CloudAccount::Read account(TestRole role) const {
        return accountFor(server_->connectionStringWithoutPassword(role), server_->password(role));
    }
    std::unique_ptr<PostgresCloud> cloud(const CloudAccount::Read& read,
                                         std::chrono::milliseconds timeout = 20s) const {
        // The account is copied into the callback, so the cloud gets the same answer on each read
        // and does not depend on the caller's object. The default timeout of 20 seconds is half of
        // what finish waits, so the cloud's own timeout comes first.
        return std::make_unique<PostgresCloud>(
            true, [read] { return read; }, timeout);
    }
    std::unique_ptr<PostgresCloud> cloud(TestRole role = TestRole::alice) const { return cloud(account(role)); }
    TestConnection as(TestRole role) const { return TestConnection(server_->connectionString(role)); }
    TestConnection superuser() const { return TestConnection(server_->superuserConnectionString()); }
    int connectionsOf(TestRole role) const {
        // Counts the role's sessions on the whole server, so a TestConnection open as the same
        // role would be counted too. Asking as the superuser keeps the query's own session out of
        // the number.
        return std::stoi(
            superuser()
                .exec("SELECT count(*) FROM pg_stat_activity WHERE usename = $1", {PrivatePostgres::roleName(role)})
                .value(0, 0));
    }

    // Runs one operation to its end on this (the main) thread's loop.
    static std::exception_ptr finish(const std::function<void(MacLinkCloud::Done)>& operation) {
        bool finished = false;
        std::exception_ptr failure;
        operation([&](std::exception_ptr f) {
            failure = std::move(f);
            finished = true;
        });
        // A callback must not run inside the call that was given it. It is delivered through this
        // thread's loop, which does not turn until waitFor, so the flag has to be false here.
        EXPECT_FALSE(finished) << "completed before the call returned";
        // When the wait runs out the returned failure is still null, which looks like success;
        // this expectation is what tells the two apart.
        EXPECT_TRUE(testing::waitFor([&] { return finished; }, operationBoundMs));
        return failure;
    }
    static std::exception_ptr check(MacLinkCloud& c) {
        return finish([&](auto done) { c.checkAccount(done); });
    }
    static std::exception_ptr createZone(MacLinkCloud& c) {
        return finish([&](auto done) { c.createZone(done); });
    }
    static std::exception_ptr save(MacLinkCloud& c, const MacLinkCloud::Status& s) {
        return finish([&](auto done) { c.saveStatus(s, done); });
    }
    static std::pair<std::optional<TimePoint>, std::exception_ptr> viewer(MacLinkCloud& c, const std::string& macID) {
        std::optional<TimePoint> until;
        const auto failure = finish([&](auto done) {
            // Turns the callback with two arguments into the plain one finish expects. The date is
            // stored before done is called, because done is what ends the wait.
            c.fetchViewerUntil(macID, [&until, done](std::optional<TimePoint> u, std::exception_ptr f) {
                until = u;
                done(f);
            });
        });
        return {until, failure};
    }

    static MacLinkCloud::Status status(std::string payload, TimePoint at, std::optional<std::string> model) {
        // The values are given in the order of the struct's members, so reordering those breaks
        // this line. The alerts are not given and keep their default.
        return {"MAC-1", Bytes(payload.begin(), payload.end()), 300, at, "Studio", std::move(model), Bytes(32, 9)};
    }
    void writeViewer(const std::string& fields) const {
        const TestConnection alice = as(TestRole::alice);
        // The zone is put first so that tests can call this without createZone. The fields are
        // cast to jsonb, so only valid JSON can be written this way.
        alice.exec("SELECT kelvora.put_zone('MacLink')");
        alice.exec("SELECT kelvora.put_record('MacLink', 'viewer-MAC-1', 'MacViewer', $1::jsonb)", {fields});
    }
    json storedFields(const std::string& recordName) const {
        const auto result =
            as(TestRole::alice)
                .exec("SELECT fields::text FROM kelvora.records WHERE zone_name = 'MacLink' AND record_name = $1",
                      {recordName});
        // A missing row gives a null JSON value, which the deletion test relies on.
        return result.rows() == 1 ? json::parse(result.value(0, 0)) : json();
    }

    PrivatePostgres* server_ = nullptr;
};

TEST(PostgresCloudAvailability, OnlyTheExactArgumentOrATestHostTurnsItOff) {
    EXPECT_TRUE(PostgresCloud::availableFor({"kelvora"}, false));
    EXPECT_FALSE(PostgresCloud::availableFor({"kelvora", "-noCloud"}, false));
    EXPECT_FALSE(PostgresCloud::availableFor({"kelvora", "--dump", "-noCloud"}, false));
    EXPECT_FALSE(PostgresCloud::availableFor({"kelvora"}, true));
    // The match is on the whole argument and its case: a prefix, a suffix, an added value or a
    // leading space leaves the cloud on.
    for (const char* lookalike : {"-noCloud=1", "--noCloud", "-noCloudX", "noCloud", "-nocloud", " -noCloud"}) {
        EXPECT_TRUE(PostgresCloud::availableFor({"kelvora", lookalike}, false)) << lookalike;
    }
    EXPECT_FALSE(PostgresCloud(false, [] { return CloudAccount::Read{}; }).isAvailable());
}

TEST_F(PostgresCloudTest, AccountStatesComeFromTheStoreAndTheServer) {
    EXPECT_EQ(check(*cloud(TestRole::alice)), nullptr);
    // The outsider can log in but lacks the rights, which is restricted and not notSignedIn.
    EXPECT_EQ(accountErrorOf(check(*cloud(TestRole::outsider))), MacLinkCloudError::Code::restricted);
    EXPECT_EQ(accountErrorOf(check(*cloud(CloudAccount::Read{}))), MacLinkCloudError::Code::notSignedIn);
    EXPECT_EQ(accountErrorOf(check(*cloud(CloudAccount::Read{Outcome::unavailable, {}, std::nullopt}))),
              MacLinkCloudError::Code::unavailable);
    // A login the server refuses leaves nobody usable signed in, and says so
    // to whoever keeps the password, so it is read again.
    const auto wrong = accountFor(server_->connectionStringWithoutPassword(TestRole::alice), "wrong");
    const auto refusedCloud = cloud(wrong);
    // Atomic, so the count holds whichever thread runs the callback.
    std::atomic<int> refused = 0;
    refusedCloud->onLoginRefused([&refused] { ++refused; });
    // The same refused login has two faces: checkAccount turns it into an account error, while
    // createZone below passes on the server's code 9. The callback runs once for each, so the
    // count goes from 1 to 2.
    EXPECT_EQ(accountErrorOf(check(*refusedCloud)), MacLinkCloudError::Code::notSignedIn);
    EXPECT_EQ(refused, 1);
    // Other operations keep the server's word for it.
    EXPECT_EQ(codeOf(createZone(*refusedCloud)), 9);
    EXPECT_EQ(refused, 2);
    // With no password at all there is no key for the encrypted fields.
    EXPECT_EQ(accountErrorOf(
                  check(*cloud(accountFor(server_->connectionStringWithoutPassword(TestRole::alice), std::nullopt)))),
              MacLinkCloudError::Code::notSignedIn);
}

// The cloud's connection follows the account: another account, or none.
TEST_F(PostgresCloudTest, NoConnectionStaysOpenForAnAccountTheComputerLeft) {
    auto current = std::make_shared<CloudAccount::Read>(account(TestRole::alice));
    // Declared before the cloud, whose callback holds a reference to it, so it is destroyed after
    // the cloud. The lock lets the account be replaced here while the cloud may be reading it.
    std::mutex guard;
    const auto c = std::make_unique<PostgresCloud>(true, [current, &guard] {
        const std::lock_guard lock(guard);
        return *current;
    });
    const auto setAccount = [&](CloudAccount::Read read) {
        const std::lock_guard lock(guard);
        *current = std::move(read);
    };
    ASSERT_EQ(check(*c), nullptr);
    EXPECT_EQ(connectionsOf(TestRole::alice), 1);

    setAccount(account(TestRole::bob));
    ASSERT_EQ(check(*c), nullptr);
    // Waited for, because the server may take a moment to drop a closed session from its list.
    // Bob's session can be counted at once, since the check has just used it.
    EXPECT_TRUE(testing::waitFor([&] { return connectionsOf(TestRole::alice) == 0; }, 5000)) << "switched away";
    EXPECT_EQ(connectionsOf(TestRole::bob), 1);

    const struct {
        const char* what;
        CloudAccount::Read read;
    } gone[] = {{"signed out", CloudAccount::Read{}},
                {"password unreadable", {Outcome::unavailable, {}, std::nullopt}}};
    for (const auto& [what, read] : gone) {
        SCOPED_TRACE(what);
        // Each round first signs bob in again and connects. Without that there would be no
        // connection to close, and a count of zero would prove nothing.
        setAccount(account(TestRole::bob));
        ASSERT_EQ(check(*c), nullptr);
        setAccount(read);
        EXPECT_NE(check(*c), nullptr);
        EXPECT_TRUE(testing::waitFor([&] { return connectionsOf(TestRole::bob) == 0; }, 5000));
    }
}

// Uploads under a password the server no longer takes would seal with a key
// the phone has not got: the connection is made again once it is old enough.
TEST_F(PostgresCloudTest, APasswordChangedOnTheServerShowsOnceTheConnectionIsRenewed) {
    // The last argument is the age, one second, after which a connection is made anew. The
    // callback keeps returning the old password throughout, like a computer that has not heard of
    // the change.
    const auto c = std::make_unique<PostgresCloud>(
        true, [read = account(TestRole::alice)] { return read; }, 20s, std::make_shared<OwnCloudSessions>(), 1s);
    ASSERT_EQ(check(*c), nullptr);
    ASSERT_EQ(createZone(*c), nullptr);
    const std::string role = PrivatePostgres::roleName(TestRole::alice);
    superuser().exec("SELECT set_config('password_encryption', 'scram-sha-256', false)");
    superuser().exec("ALTER ROLE " + role + " PASSWORD 'changed elsewhere'");
    // PostgreSQL checks a password only at login, so the session opened earlier can go on saving.
    EXPECT_EQ(save(*c, status("{}", TimePoint{} + 1s, std::nullopt)), nullptr) << "the open connection still works";
    // Just past the one second, so the next operation has to log in again and meets the new
    // password.
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(accountErrorOf(check(*c)), MacLinkCloudError::Code::notSignedIn);
    // Puts back the password that later tests log in with.
    superuser().exec("ALTER ROLE " + role + " PASSWORD '" + server_->serverPassword(TestRole::alice) + "'");
}

// The server password logs in, but no key follows from it.
TEST_F(PostgresCloudTest, TheServerPasswordAloneIsNoAccount) {
    EXPECT_EQ(accountErrorOf(check(*cloud(accountFor(server_->connectionString(TestRole::alice), std::nullopt)))),
              MacLinkCloudError::Code::notSignedIn);
}

TEST_F(PostgresCloudTest, NoZoneOrNoViewerRecordMeansNoViewer) {
    const auto c = cloud();
    // Before the zone exists, the answer is no viewer and no failure, so the caller need not
    // create the zone first.
    auto [beforeZone, noZone] = viewer(*c, "MAC-1");
    EXPECT_EQ(noZone, nullptr);
    EXPECT_EQ(beforeZone, std::nullopt);
    ASSERT_EQ(createZone(*c), nullptr);
    ASSERT_EQ(createZone(*c), nullptr);  // again: nothing to do
    auto [beforeRecord, noRecord] = viewer(*c, "MAC-1");
    EXPECT_EQ(noRecord, nullptr);
    EXPECT_EQ(beforeRecord, std::nullopt);

    // An offset and milliseconds are both honoured: 14:00:00.250 at +09:00 is 05:00:00.250 UTC,
    // which is 1798088400 seconds and 250 ms.
    writeViewer(R"({"until": {"date": "2026-12-24T14:00:00.250+09:00"}})");
    auto [until, failure] = viewer(*c, "MAC-1");
    EXPECT_EQ(failure, nullptr);
    EXPECT_EQ(until, TimePoint{} + 1798088400s + 250ms);
}

TEST_F(PostgresCloudTest, ViewerRecordsThatHoldNoDateMeanNoViewer) {
    const auto c = cloud();
    const std::string megabytes(6u << 20, 'x');
    // All of these are valid JSON that the server stores, but none holds a usable date. The last
    // has the encrypted form, which is not accepted for this field either. The result is none with
    // a null failure, so a bad record does not look like a broken connection.
    for (const std::string& fields :
         {std::string(R"({"until": {"int": 1798088400}})"), std::string(R"({"until": {"string": "soon"}})"),
          std::string(R"({"until": 1798088400})"), std::string(R"([1, 2])"), std::string(R"("fields")"),
          std::string(R"({})"), std::string(R"({"until": {"date": "2026-12-24T05:00:00Z", "x": 1}})"),
          R"({"until": {"string": ")" + megabytes + R"("}})",
          std::string(R"({"until": {"encrypted": {"type": "date", "box": "AAAA"}}})")}) {
        writeViewer(fields);
        auto [until, failure] = viewer(*c, "MAC-1");
        // Only the first 80 characters are shown, since one of the records is 6 MB long.
        EXPECT_EQ(failure, nullptr) << fields.substr(0, 80);
        EXPECT_EQ(until, std::nullopt) << fields.substr(0, 80);
    }
}

// The check reads only "until"; a record larger than a viewer's ever is stays
// on the server, even when its "until" is a good date.
TEST_F(PostgresCloudTest, AnOversizedViewerRecordIsRefusedWithoutBeingFetched) {
    const auto c = cloud();
    const std::string until = R"("until": {"date": "2026-12-24T05:00:00Z"})";
    // Letters that do not compress, so the record takes its length on the server too.
    std::mt19937 letters(7);
    std::string justOver;
    // The loop runs to the limit inclusive, giving one letter more than maxViewerFieldsBytes, so
    // the padding alone is already too long. The fixed seed gives the same letters on each run.
    for (size_t i = 0; i <= MacLinkRecords::maxViewerFieldsBytes; ++i) justOver += char('a' + letters() % 26);
    struct Case {
        std::string fields;
        std::optional<TimePoint> expected;
    };
    // "until" and one more field holding `text`.
    const auto withText = [&](const std::string& text) {
        std::string fields = "{";
        fields.append(until).append(R"(, "pad": ")").append(text).append(R"("})");
        return fields;
    };
    // The short record shows that an extra field does no harm. The other two are too long, one
    // made of a repeated letter that compresses well and one that does not, so the limit must hold
    // however the server stores them.
    for (const Case& viewerCase : {
             Case{withText(std::string(1000, 'x')), TimePoint{} + 1798088400s},
             Case{withText(std::string(8u << 20, 'x')), std::nullopt},
             Case{withText(justOver), std::nullopt},
         }) {
        writeViewer(viewerCase.fields);
        auto [read, failure] = viewer(*c, "MAC-1");
        EXPECT_EQ(failure, nullptr) << viewerCase.fields.size();
        EXPECT_EQ(read, viewerCase.expected) << viewerCase.fields.size();
    }
}

TEST_F(PostgresCloudTest, EachSaveReplacesTheWholeStatusRecord) {
    const auto c = cloud();
    ASSERT_EQ(check(*c), nullptr);
    ASSERT_EQ(createZone(*c), nullptr);
    // The extra millisecond shows that fractions survive: ten seconds later is 05:00:10.001, as
    // expected below.
    const TimePoint first = TimePoint{} + 1798088400s + 1ms;
    ASSERT_EQ(save(*c, status("first", first, "Mac14,3")), nullptr);
    EXPECT_TRUE(storedFields("MAC-1").contains("model"));
    const TimePoint second = first + 10s;
    ASSERT_EQ(save(*c, status("second", second, std::nullopt)), nullptr);

    const json fields = storedFields("MAC-1");
    // The first save had a model and the second has none. If saving merged the fields, the old
    // model would still be here.
    EXPECT_FALSE(fields.contains("model")) << fields;
    EXPECT_EQ(fields.at("updatedAt"), json::parse(R"({"date": "2026-12-24T05:00:10.001Z"})"));
    EXPECT_EQ(fields.at("intervalSec"), json::parse(R"({"int": 300})"));
    // Derives the key anew from the account password and the role name, as another device would
    // have to, instead of asking the cloud for it.
    const SymmetricKey key = MacLinkCrypto::deriveAccountKey(server_->password(TestRole::alice), "alice");
    EXPECT_EQ(CloudField::readEncrypted(fields.at("payload"), key, "MacLink/MAC-1/payload"),
              CloudValue(Bytes{'s', 'e', 'c', 'o', 'n', 'd'}));
    const auto type = as(TestRole::alice).exec("SELECT record_type FROM kelvora.records WHERE record_name = 'MAC-1'");
    EXPECT_EQ(type.value(0, 0), "MacStatus");
}

TEST_F(PostgresCloudTest, EncryptedFieldsOpenOnlyWithTheRightPasswordAndPlace) {
    const auto c = cloud();
    ASSERT_EQ(createZone(*c), nullptr);
    ASSERT_EQ(save(*c, status("the payload", TimePoint{} + 1798088400s, "Mac14,3")), nullptr);
    const json fields = storedFields("MAC-1");
    const std::string text = fields.dump();
    for (const char* clear : {"the payload", "Studio", "Mac14,3"}) EXPECT_EQ(text.find(clear), std::string::npos);

    const SymmetricKey right = MacLinkCrypto::deriveAccountKey(server_->password(TestRole::alice), "alice");
    const SymmetricKey wrongPassword = MacLinkCrypto::deriveAccountKey("not it", "alice");
    // The right password with another role's name gives a different key, so two accounts sharing a
    // password cannot open each other's fields.
    const SymmetricKey otherRole = MacLinkCrypto::deriveAccountKey(server_->password(TestRole::alice), "bob");
    EXPECT_EQ(CloudField::readEncrypted(fields.at("name"), right, "MacLink/MAC-1/name"),
              CloudValue(std::string("Studio")));
    EXPECT_EQ(CloudField::readEncrypted(fields.at("lanKey"), right, "MacLink/MAC-1/lanKey"), CloudValue(Bytes(32, 9)));
    EXPECT_EQ(CloudField::readEncrypted(fields.at("name"), wrongPassword, "MacLink/MAC-1/name"), std::nullopt);
    EXPECT_EQ(CloudField::readEncrypted(fields.at("name"), otherRole, "MacLink/MAC-1/name"), std::nullopt);
    // A box moved to another field or another record does not open there.
    EXPECT_EQ(CloudField::readEncrypted(fields.at("name"), right, "MacLink/MAC-1/model"), std::nullopt);
    EXPECT_EQ(CloudField::readEncrypted(fields.at("name"), right, "MacLink/MAC-2/name"), std::nullopt);
}

TEST_F(PostgresCloudTest, DeletingRemovesTheRecordAndAMissingOneIsNoFailure) {
    const auto c = cloud();
    ASSERT_EQ(createZone(*c), nullptr);
    ASSERT_EQ(save(*c, status("p", TimePoint{} + 1798088400s, std::nullopt)), nullptr);
    EXPECT_EQ(finish([&](auto done) { c->deleteRecord("MAC-1", done); }), nullptr);
    EXPECT_TRUE(storedFields("MAC-1").is_null());
    // Deleting again succeeds, so a caller may repeat a deletion without knowing whether the first
    // one got through.
    EXPECT_EQ(finish([&](auto done) { c->deleteRecord("MAC-1", done); }), nullptr);
}

TEST_F(PostgresCloudTest, ClosingEndsTheConnectionAfterWhatWasAskedBeforeAndTheNextOperationConnectsAgain) {
    const auto c = cloud();
    ASSERT_EQ(createZone(*c), nullptr);
    ASSERT_EQ(save(*c, status("p", TimePoint{} + 1798088400s, std::nullopt)), nullptr);
    // One superuser connection serves all the counts below; being another role, it does not add to
    // alice's sessions.
    const TestConnection admin = superuser();
    auto connections = [&] { return admin.exec("SELECT 1 FROM pg_stat_activity WHERE usename = 'alice'").rows(); };
    auto records = [&] { return admin.exec("SELECT 1 FROM kelvora.records WHERE record_name = 'MAC-1'").rows(); };
    ASSERT_EQ(connections(), 1);

    // Asked one right after the other, as when the link is switched off.
    c->deleteRecord("MAC-1", [](const std::exception_ptr&) {});
    // The deletion's own callback is ignored, so this is the only wait. The record count right
    // after it is checked without waiting, which holds only if closing runs after the deletion
    // asked for before it.
    EXPECT_EQ(finish([&](auto done) { c->closeConnections(done); }), nullptr);
    EXPECT_EQ(records(), 0);
    EXPECT_TRUE(testing::waitFor([&] { return connections() == 0; }));  // the server notices a moment later

    // Closing is not final: the next save opens one new connection by itself.
    EXPECT_EQ(save(*c, status("q", TimePoint{} + 1798088401s, std::nullopt)), nullptr);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(connections(), 1);
}

TEST_F(PostgresCloudTest, TheSubscriptionIsSavedOnceUnderItsName) {
    const auto c = cloud();
    ASSERT_EQ(createZone(*c), nullptr);
    // Saving twice under the same name must succeed both times and leave a single row.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(finish([&](auto done) { c->saveSubscription(done); }), nullptr);
    const auto rows = as(TestRole::alice).exec("SELECT subscription_id, zone_name FROM kelvora.subscriptions");
    ASSERT_EQ(rows.rows(), 1);
    EXPECT_EQ(rows.value(0, 0), "maclink-zone");
    EXPECT_EQ(rows.value(0, 1), "MacLink");
}

TEST_F(PostgresCloudTest, QuotaAndRateLimitGiveTheirMessages) {
    const auto c = cloud();
    ASSERT_EQ(createZone(*c), nullptr);
    superuser().exec("INSERT INTO kelvora.quotas (owner, max_bytes) VALUES ('alice', 100)");
    // A payload of 1000 bytes cannot fit into the 100 allowed for alice, so the save fails with
    // code 25 and the user is told that space has run out.
    const auto full = save(*c, status(std::string(1000, 'p'), TimePoint{} + 1798088400s, std::nullopt));
    EXPECT_EQ(codeOf(full), 25);
    EXPECT_EQ(MacLinkCloud::message(full), "iCloud の空き容量が足りません");

    superuser().exec("ALTER ROLE bob CONNECTION LIMIT 0");
    const auto limited = check(*cloud(TestRole::bob));
    // The limit is lifted before the results are checked; -1 means no limit in PostgreSQL. While
    // it was 0, bob could not log in at all, which is reported as code 7 with the message for a
    // missing network.
    superuser().exec("ALTER ROLE bob CONNECTION LIMIT -1");
    EXPECT_EQ(codeOf(limited), 7);
    EXPECT_EQ(MacLinkCloud::message(limited), "ネットワークにつながっていません。あとでもう一度お試しください");
}

// The codes here come from ordinary operations, not from checkAccount: the outsider it calls
// restricted gets code 10 from createZone.
TEST_F(PostgresCloudTest, ServerConditionsMapToTheirCodes) {
    // Permission: a role outside the group may not touch the schema.
    EXPECT_EQ(codeOf(createZone(*cloud(TestRole::outsider))), 10);

    // A lock held elsewhere past the role's lock timeout.
    superuser().exec("ALTER ROLE alice SET lock_timeout = '200ms'");
    {
        // A setting made with ALTER ROLE applies only to sessions started later, so the cloud has
        // to be created after it.
        const auto c = cloud();
        ASSERT_EQ(createZone(*c), nullptr);
        ASSERT_EQ(save(*c, status("p", TimePoint{} + 1798088400s, std::nullopt)), nullptr);
        const TestConnection holder = superuser();
        holder.exec("BEGIN");
        holder.exec("SELECT 1 FROM kelvora.records WHERE record_name = 'MAC-1' FOR UPDATE");
        // The server gives up on the lock after 200 ms, long before the cloud's 20 seconds, so
        // this is the server's own error, code 23, and not the timeout's code 4.
        EXPECT_EQ(codeOf(save(*c, status("q", TimePoint{} + 1798088400s, std::nullopt))), 23);
        holder.exec("ROLLBACK");
    }
    superuser().exec("ALTER ROLE alice RESET lock_timeout");

    // The schema gone (renamed away and back).
    superuser().exec("ALTER SCHEMA kelvora RENAME TO kelvora_away");
    // The result is kept and checked only after the schema has its name back, so other tests find
    // it in place.
    const auto noSchema = createZone(*cloud());
    superuser().exec("ALTER SCHEMA kelvora_away RENAME TO kelvora");
    EXPECT_EQ(codeOf(noSchema), 5);
}

TEST_F(PostgresCloudTest, AConnectionEndedByTheServerIsReportedThenReplaced) {
    const auto c = cloud();
    ASSERT_EQ(createZone(*c), nullptr);
    superuser().exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'alice'");
    // The server says why it ended the session (57P01) when the word arrives
    // before the connection is found closed (4).
    const int ended = codeOf(createZone(*c));
    EXPECT_TRUE(ended == 6 || ended == 4) << ended;
    // The operation that met the dead session fails and is not repeated for the caller; the one
    // after it gets a new connection.
    EXPECT_EQ(createZone(*c), nullptr);
}

TEST_F(PostgresCloudTest, NetworkConditionsMapToTheirCodes) {
    // Starts with a space because it is appended to strings of the form host=name.
    const std::string database = " dbname=kelvora user=alice";
    // No such host: .invalid never resolves, and nothing is sent to find out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(codeOf(check(*cloud(accountFor("host=kelvora-test.invalid" + database, "x")))), 3);
    // Far below the 20 second timeout, so a name that does not resolve fails by itself and not by
    // waiting. The same code 3 is expected for the URL form of the connection string.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(codeOf(check(*cloud(accountFor("postgresql://alice@kelvora-test.invalid/kelvora", "x")))), 3);

    const testing::SilentListener refusing(false);
    // A refused connection gives 4, the same code as one that times out, whereas an unknown host
    // gives 3 and a string that cannot be parsed gives 1.
    EXPECT_EQ(
        codeOf(check(*cloud(accountFor("host=127.0.0.1 port=" + std::to_string(refusing.port()) + database, "x")))), 4);
    // A connection string that does not parse.
    EXPECT_EQ(codeOf(check(*cloud(accountFor("host=127.0.0.1 nonsense=1", "x")))), 1);
}

TEST_F(PostgresCloudTest, AServerThatNeverAnswersEndsTheOperationAtTheTimeout) {
    const testing::SilentListener silent;
    const auto c = cloud(
        accountFor("host=127.0.0.1 port=" + std::to_string(silent.port()) + " dbname=kelvora user=alice", "x"), 1s);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(codeOf(check(*c)), 4);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the timeout ended the wait and not an early error; the upper one
    // leaves room for a slow machine.
    EXPECT_GE(waited, 1s);
    EXPECT_LT(waited, 10s);
}

TEST_F(PostgresCloudTest, AStatementThatGetsNoAnswerEndsAtTheTimeoutAndTheNextOneReconnects) {
    const auto c = cloud(account(TestRole::alice), 1s);
    ASSERT_EQ(createZone(*c), nullptr);
    ASSERT_EQ(save(*c, status("p", TimePoint{} + 1798088400s, std::nullopt)), nullptr);
    {
        // The row stays locked elsewhere: the save waits on the server without a word.
        const TestConnection holder = superuser();
        holder.exec("BEGIN");
        holder.exec("SELECT 1 FROM kelvora.records WHERE record_name = 'MAC-1' FOR UPDATE");
        const auto start = std::chrono::steady_clock::now();
        // No lock_timeout is set for the role here, so the server would wait on and the cloud's
        // own second runs out first: code 4, where the server's lock timeout gives 23.
        EXPECT_EQ(codeOf(save(*c, status("q", TimePoint{} + 1798088400s, std::nullopt))), 4);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        // Frees the row before the last save, which would otherwise wait on the same lock and time
        // out as well.
        holder.exec("ROLLBACK");
    }
    EXPECT_EQ(save(*c, status("r", TimePoint{} + 1798088400s, std::nullopt)), nullptr);
}

}  // namespace
}  // namespace kelvora
