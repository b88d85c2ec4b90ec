/*
 * Runs the cloud schema on a real PostgreSQL server and pins down what its clients rely on: row
 * ownership, group membership, change tags, cascading deletes, notifications and quotas. The
 * fixture empties the shared server before a test and opens connections under chosen roles; its
 * helpers then write zones, subscriptions and records through plain SQL. Ownership comes from the
 * role in force on the connection, so the same helper writes for alice, for bob or for a role
 * taken on with SET ROLE. A zone has to be added before its records. Expected refusals are read as
 * SQLSTATE codes from the result of run().
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/cloud_schema.h"
#include "support/postgres/private_postgres.h"
#include "support/postgres/test_connection.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::PrivatePostgres;
using testing::TestConnection;
using testing::TestRole;

// A notification that is coming arrives well within this on any machine.
constexpr auto notificationBound = 10s;

class CloudSchema : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = &PrivatePostgres::shared();
        // The tests leave rows behind and compare exact counts, so what an earlier test wrote to
        // the shared server has to go first.
        server_->clearData();
    }

    // Builds another connection at each call: two calls for alice give two sessions, which is how
    // a test listens on one while it writes on the other.
    TestConnection as(TestRole role) const { return TestConnection(server_->connectionString(role)); }
    TestConnection superuser() const { return TestConnection(server_->superuserConnectionString()); }

    // The owner is left out here and in the helpers below; the row goes to the role the connection
    // is acting as.
    static void addZone(const TestConnection& account, const std::string& zone) {
        account.exec("INSERT INTO kelvora.zones (zone_name) VALUES ($1)", {zone});
    }
    static void subscribe(const TestConnection& account, const std::string& zone) {
        // The id follows from the zone: "MacLink" is subscribed as "maclink-zone-MacLink".
        account.exec("INSERT INTO kelvora.subscriptions (subscription_id, zone_name) VALUES ($1, $2)",
                     {"maclink-zone-" + zone, zone});
    }
    // Writes the whole record, as a save that replaces it does.
    static void saveRecord(const TestConnection& account, const std::string& zone, const std::string& name,
                           const std::string& fields = R"({"until": {"date": "2026-12-24T05:00:00Z"}})") {
        // The conflict key includes the owner, so alice and bob can hold the same zone and record
        // names without meeting. On a conflict just the fields are replaced; the record type stays
        // as first inserted.
        account.exec(
            "INSERT INTO kelvora.records (zone_name, record_name, record_type, fields) "
            "VALUES ($1, $2, 'MacViewer', $3) "
            "ON CONFLICT (owner, zone_name, record_name) DO UPDATE SET fields = EXCLUDED.fields",
            {zone, name, fields});
    }
    // Row security applies to the count, so an ordinary account gets the number of its own rows.
    // The table name is joined into the text because SQL takes no parameter in that place.
    static int count(const TestConnection& account, const std::string& table) {
        return std::stoi(account.exec("SELECT count(*) FROM kelvora." + table).value(0, 0));
    }

    // Not owned: points at the shared server once SetUp has run.
    PrivatePostgres* server_ = nullptr;
};

TEST_F(CloudSchema, AppliesAgainKeepingTheRowsWithoutDoublingAnything) {
    const TestConnection alice = as(TestRole::alice);
    addZone(alice, "MacLink");
    saveRecord(alice, "MacLink", "viewer-1");

    const TestConnection admin = superuser();
    // A group role that someone let log in is set right again.
    admin.exec("ALTER ROLE kelvora_users LOGIN");
    // Alice's rows are already stored, so both runs meet an existing schema; the second also meets
    // whatever the first left.
    for (int run = 0; run < 2; ++run) {
        const auto applied = admin.runScript(std::string(cloudSchemaSql()));
        ASSERT_TRUE(applied.ok()) << applied.sqlState() << " " << applied.message();
    }
    EXPECT_EQ(count(alice, "records"), 1);
    // PostgreSQL adds internal triggers of its own for foreign keys. Leaving them out makes 3 the
    // number that the schema itself defines.
    EXPECT_EQ(admin
                  .exec("SELECT count(*) FROM pg_trigger WHERE tgrelid = 'kelvora.records'::regclass "
                        "AND NOT tgisinternal")
                  .value(0, 0),
              "3");
    EXPECT_EQ(admin.exec("SELECT count(*) FROM pg_policies WHERE schemaname = 'kelvora'").value(0, 0), "4");
    EXPECT_EQ(admin.exec("SELECT rolcanlogin FROM pg_roles WHERE rolname = 'kelvora_users'").value(0, 0), "f");
}

TEST_F(CloudSchema, LoginNeedsTheRolesPassword) {
    EXPECT_NO_THROW(as(TestRole::alice));
    const std::string wrong = server_->connectionStringWithoutPassword(TestRole::alice) + " password=wrong";
    // Braces matter: TestConnection(wrong) as a statement would declare a new variable called
    // wrong instead of connecting with the string.
    EXPECT_THROW(TestConnection{wrong}, std::runtime_error);
    // Fails just when the server demands a password; under trust authentication this login and the
    // one above would both succeed.
    EXPECT_THROW(TestConnection{server_->connectionStringWithoutPassword(TestRole::alice)}, std::runtime_error);
}

TEST_F(CloudSchema, AnotherAccountSeesNoneOfTheRowsAndCannotWriteThem) {
    const TestConnection alice = as(TestRole::alice);
    addZone(alice, "MacLink");
    subscribe(alice, "MacLink");
    saveRecord(alice, "MacLink", "viewer-1");

    const TestConnection bob = as(TestRole::bob);
    // The attempt below to hand a zone to alice needs a row that bob can reach. Without one it
    // would match nothing and succeed, proving nothing.
    addZone(bob, "Mine");
    for (const char* table : {"zones", "records", "subscriptions"}) {
        EXPECT_EQ(
            std::stoi(
                bob.exec(std::string("SELECT count(*) FROM kelvora.") + table + " WHERE owner = 'alice'").value(0, 0)),
            0)
            << table;
    }
    // Alice's rows are out of reach: the statements find nothing to change.
    for (const char* statement : {
             "UPDATE kelvora.records SET fields = '{}' WHERE owner = 'alice'",
             "DELETE FROM kelvora.records WHERE owner = 'alice'",
             "UPDATE kelvora.zones SET zone_name = 'Taken' WHERE owner = 'alice'",
             "DELETE FROM kelvora.zones WHERE owner = 'alice'",
             "UPDATE kelvora.subscriptions SET zone_name = 'Mine' WHERE owner = 'alice'",
             "DELETE FROM kelvora.subscriptions WHERE owner = 'alice'",
         }) {
        // Row security hides the rows from UPDATE and DELETE instead of raising an error, so
        // success with 0 rows is the expected outcome.
        EXPECT_EQ(bob.exec(statement).affected(), 0) << statement;
    }
    // Rows in alice's name, or moved to her, are refused.
    struct Refused {
        const char* statement;
        // 42501 is insufficient privilege, 23503 a foreign key violation.
        const char* sqlState;
    };
    for (const Refused& c : {
             Refused{"INSERT INTO kelvora.zones (owner, zone_name) VALUES ('alice', 'Planted')", "42501"},
             Refused{"INSERT INTO kelvora.records (owner, zone_name, record_name, record_type) "
                     "VALUES ('alice', 'MacLink', 'planted', 'MacViewer')",
                     "42501"},
             Refused{"INSERT INTO kelvora.subscriptions (owner, subscription_id, zone_name) "
                     "VALUES ('alice', 'planted', 'MacLink')",
                     "42501"},
             Refused{"UPDATE kelvora.zones SET owner = 'alice' WHERE zone_name = 'Mine'", "42501"},
             // Bob has no zone of that name, and alice's is not his.
             Refused{"INSERT INTO kelvora.records (zone_name, record_name, record_type) "
                     "VALUES ('MacLink', 'viewer-1', 'MacViewer')",
                     "23503"},
         }) {
        EXPECT_EQ(bob.run(c.statement).sqlState(), c.sqlState) << c.statement;
    }

    EXPECT_EQ(count(alice, "zones"), 1);
    EXPECT_EQ(count(alice, "subscriptions"), 1);
    // Still the date that saveRecord writes by default, so bob's UPDATE to '{}' did not get
    // through.
    EXPECT_EQ(alice.exec("SELECT fields->'until'->>'date' FROM kelvora.records").value(0, 0), "2026-12-24T05:00:00Z");
    EXPECT_EQ(count(bob, "zones"), 1);
}

TEST_F(CloudSchema, OnlyMembersOfTheGroupUseTheTables) {
    const TestConnection outsider = as(TestRole::outsider);
    for (const char* statement : {
             "SELECT count(*) FROM kelvora.zones",
             "SELECT count(*) FROM kelvora.records",
             "SELECT count(*) FROM kelvora.subscriptions",
             "SELECT count(*) FROM kelvora.quotas",
             "INSERT INTO kelvora.zones (zone_name) VALUES ('MacLink')",
         }) {
        // Unlike bob, who reads an empty result for alice's rows, a role outside the group gets an
        // error even for a SELECT.
        EXPECT_EQ(outsider.run(statement).sqlState(), "42501") << statement;
    }

    // A member that leaves the group loses the tables with it.
    const TestConnection admin = superuser();
    // Roles belong to the whole server, not to the tables, so one left by an interrupted run would
    // make the CREATE fail.
    admin.exec("DROP ROLE IF EXISTS leaving");
    admin.exec("CREATE ROLE leaving NOLOGIN IN ROLE kelvora_users");
    // A superuser may take on another role without its login; from here to RESET ROLE, permissions
    // are checked as for "leaving".
    admin.exec("SET ROLE leaving");
    // EXPECT instead of ASSERT, so that a failure still reaches the cleanup at the end.
    EXPECT_TRUE(admin.run("INSERT INTO kelvora.zones (zone_name) VALUES ('MacLink')").ok());
    // Back to the superuser first: "leaving" has no right to revoke the membership.
    admin.exec("RESET ROLE");
    admin.exec("REVOKE kelvora_users FROM leaving");
    admin.exec("SET ROLE leaving");
    EXPECT_EQ(admin.run("SELECT count(*) FROM kelvora.zones").sqlState(), "42501");
    admin.exec("RESET ROLE");
    admin.exec("DELETE FROM kelvora.zones WHERE owner = 'leaving'");
    admin.exec("DROP ROLE leaving");
}

TEST_F(CloudSchema, ServerKeepsTheChangeTagAndModificationTime) {
    const TestConnection alice = as(TestRole::alice);
    addZone(alice, "MacLink");
    // Whatever a client sends for them is replaced.
    alice.exec(
        "INSERT INTO kelvora.records (zone_name, record_name, record_type, change_tag, modified_at) "
        "VALUES ('MacLink', 'mac', 'MacStatus', 'mine', '2001-01-01T00:00:00Z')");
    // The third column is compared on the server, so the clock of the test's process plays no
    // part.
    const std::string read = "SELECT change_tag, modified_at, modified_at <= now() FROM kelvora.records";
    const auto inserted = alice.exec(read);
    EXPECT_NE(inserted.value(0, 0), "mine");
    EXPECT_FALSE(inserted.value(0, 0).empty());
    // The bound lies a day after the time the client sent, so keeping that time would fail here.
    EXPECT_EQ(alice.exec("SELECT $1::timestamptz > '2001-01-02T00:00:00Z'", {inserted.value(0, 1)}).value(0, 0), "t");
    EXPECT_EQ(inserted.value(0, 2), "t");

    alice.exec("UPDATE kelvora.records SET fields = '{\"intervalSec\": {\"int\": 300}}', change_tag = 'mine'");
    const auto updated = alice.exec(read);
    EXPECT_NE(updated.value(0, 0), inserted.value(0, 0));
    EXPECT_NE(updated.value(0, 0), "mine");
    // Strictly later: an update that left the insertion time in place would fail.
    EXPECT_EQ(
        alice.exec("SELECT $1::timestamptz > $2::timestamptz", {updated.value(0, 1), inserted.value(0, 1)}).value(0, 0),
        "t");
}

TEST_F(CloudSchema, DeletingAZoneTakesItsRecordsAndSubscriptions) {
    const TestConnection alice = as(TestRole::alice);
    // "Other" is filled in the same way as the control: a delete that reached beyond its zone
    // would show there.
    for (const char* zone : {"MacLink", "Other"}) {
        addZone(alice, zone);
        subscribe(alice, zone);
        saveRecord(alice, zone, "mac");
        saveRecord(alice, zone, "viewer-mac");
    }
    // PostgreSQL counts the zone row alone here; rows removed by the cascade are not in the
    // number.
    EXPECT_EQ(alice.exec("DELETE FROM kelvora.zones WHERE zone_name = 'MacLink'").affected(), 1);
    // One row means one group, that is, one zone with records left; the next check finds both of
    // its records.
    EXPECT_EQ(alice.exec("SELECT zone_name, count(*) FROM kelvora.records GROUP BY zone_name").rows(), 1);
    EXPECT_EQ(alice.exec("SELECT zone_name FROM kelvora.records WHERE zone_name = 'Other'").rows(), 2);
    EXPECT_EQ(alice.exec("SELECT zone_name FROM kelvora.subscriptions").value(0, 0), "Other");
    EXPECT_EQ(count(alice, "subscriptions"), 1);
}

TEST_F(CloudSchema, EveryChangeInASubscribedZoneNotifiesItsOwner) {
    const TestConnection listener = as(TestRole::alice);
    // Comes before the writes because a session gets just the notifications committed after it
    // began listening. The quotes are needed for the colon in the name.
    listener.exec("LISTEN \"kelvora:alice\"");
    const TestConnection writer = as(TestRole::alice);
    addZone(writer, "MacLink");
    subscribe(writer, "MacLink");
    for (const char* change : {
             "INSERT INTO kelvora.records (zone_name, record_name, record_type) VALUES ('MacLink', 'viewer-1', "
             "'MacViewer')",
             "UPDATE kelvora.records SET fields = '{\"until\": {\"date\": \"2026-12-24T05:00:00Z\"}}'",
             "DELETE FROM kelvora.records",
         }) {
        writer.exec(change);
        // Waiting inside the loop ties a notification to its own statement; three read at the end
        // could not show which change sent them.
        const auto notification = listener.nextNotification(notificationBound);
        ASSERT_TRUE(notification) << change;
        EXPECT_EQ(notification->channel, "kelvora:alice");
        EXPECT_EQ(notification->payload, "MacLink");
    }
}

TEST_F(CloudSchema, NoNotificationWithoutASubscriptionOfTheOwner) {
    const TestConnection listener = as(TestRole::alice);
    listener.exec("LISTEN \"kelvora:alice\"");
    const TestConnection alice = as(TestRole::alice);
    addZone(alice, "Quiet");
    addZone(alice, "Watched");
    // Two near misses are set up: alice subscribes to another zone, and bob to a zone with the
    // same name as her quiet one. Matching on the owner alone or on the zone name alone would
    // notify alice wrongly.
    subscribe(alice, "Watched");
    const TestConnection bob = as(TestRole::bob);
    addZone(bob, "Quiet");
    subscribe(bob, "Quiet");

    saveRecord(alice, "Quiet", "viewer-1");
    saveRecord(bob, "Quiet", "viewer-1");
    // Notifications arrive in commit order: had either write sent one to
    // alice, it would come before this mark.
    alice.exec("SELECT pg_notify('kelvora:alice', 'mark')");
    const auto first = listener.nextNotification(notificationBound);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload, "mark");
}

TEST_F(CloudSchema, ALongAccountNameIsNotifiedOnTheChannelThatListenCuts) {
    // A role name of 62 bytes; with "kelvora:" its channel passes the 63 bytes
    // of an identifier and is cut between two-byte characters, at 62.
    std::string name = "account-";
    // 8 bytes of "account-" and 27 characters of 2 bytes make 62.
    for (int i = 0; i < 27; ++i) name += "\xc3\xa9";
    const TestConnection admin = superuser();
    const std::string role = admin.quotedIdentifier(name);
    admin.exec("DROP ROLE IF EXISTS " + role);
    admin.exec("CREATE ROLE " + role + " NOLOGIN IN ROLE kelvora_users");

    const TestConnection listener = superuser();
    const std::string channel = "kelvora:" + name;
    // Passes the full 70 bytes and leaves the cutting to the server, as a real listener would.
    listener.exec("LISTEN " + listener.quotedIdentifier(channel));

    admin.exec("SET ROLE " + role);
    addZone(admin, "MacLink");
    subscribe(admin, "MacLink");
    saveRecord(admin, "MacLink", "viewer-1");
    admin.exec("RESET ROLE");
    // Read before the cleanup but checked after it, so that a failed ASSERT does not leave the
    // role behind.
    const auto notification = listener.nextNotification(notificationBound);
    admin.exec("DELETE FROM kelvora.zones WHERE owner = $1", {name});
    admin.exec("DROP ROLE " + role);

    ASSERT_TRUE(notification);
    // 63 bytes would hold 16 of ASCII and 47 of two-byte characters, half of one too many; 23
    // whole ones take 46, and 16 + 46 = 62.
    EXPECT_EQ(notification->channel, channel.substr(0, 62));
    EXPECT_EQ(notification->payload, "MacLink");
}

TEST_F(CloudSchema, QuotaRefusesWritesBeyondItAsDiskFull) {
    superuser().exec("INSERT INTO kelvora.quotas (owner, max_bytes) VALUES ('alice', 3000)");
    // Two payloads of 1200 characters fit within 3000, a third makes at least 3600.
    const std::string kilobyte = R"({"payload": {"bytes": ")" + std::string(1200, 'x') + R"("}})";
    const std::string twoKilobytes = R"({"payload": {"bytes": ")" + std::string(2000, 'x') + R"("}})";
    for (TestRole role : {TestRole::alice, TestRole::bob}) {
        const TestConnection account = as(role);
        addZone(account, "MacLink");
        saveRecord(account, "MacLink", "first", kilobyte);
        saveRecord(account, "MacLink", "second", kilobyte);
    }

    const TestConnection alice = as(TestRole::alice);
    const std::string save =
        "INSERT INTO kelvora.records (zone_name, record_name, record_type, fields) "
        "VALUES ('MacLink', $1, 'MacStatus', $2) "
        "ON CONFLICT (owner, zone_name, record_name) DO UPDATE SET fields = EXCLUDED.fields";
    // 53100 is PostgreSQL's code for a full disk.
    EXPECT_EQ(alice.run(save, {"third", kilobyte}).sqlState(), "53100");
    // Replacing a record counts it once, as an insert that meets it and as an update.
    EXPECT_TRUE(alice.run(save, {"first", kilobyte}).ok());
    // Counting the old and the new version together would come to 3600 and be refused.
    EXPECT_TRUE(alice.run("UPDATE kelvora.records SET fields = $1 WHERE record_name = 'first'", {kilobyte}).ok());
    // A changed name is the same record still, so it must not count as an additional one.
    EXPECT_TRUE(alice.run("UPDATE kelvora.records SET record_name = 'renamed' WHERE record_name = 'first'").ok());
    // 1200 for the other record and 2000 for this one exceed 3000, even with the replaced version
    // left out.
    EXPECT_EQ(
        alice.run("UPDATE kelvora.records SET fields = $1 WHERE record_name = 'second'", {twoKilobytes}).sqlState(),
        "53100");
    EXPECT_EQ(count(alice, "records"), 2);

    // Bob has no quota.
    const TestConnection bob = as(TestRole::bob);
    // Brings bob to at least 4400, which alice's limit would refuse.
    EXPECT_TRUE(bob.run(save, {"third", twoKilobytes}).ok());
}

}  // namespace
}  // namespace kelvora
