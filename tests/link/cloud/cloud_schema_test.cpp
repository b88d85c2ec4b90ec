/*
 * Runs the cloud schema on a private PostgreSQL server and checks, over real connections, what
 * each role can see, write, lock and be notified of. The server is shared and its data is cleared
 * before each test, which then acts as alice, bob, an outsider or the superuser. Rows belong to an
 * owner, and replacing or deleting them goes through functions in the kelvora schema. Refusals are
 * told apart by SQLSTATE: 42501 for a missing right or a row that a policy forbids, 23503 for a
 * missing parent row, 53100 for a quota that is used up.
 */
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/cloud/cloud_schema.h"
#include "support/child_process.h"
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
        // One server serves all the tests here, so each begins by clearing its data. Tests that
        // create roles drop them again themselves.
        server_ = &PrivatePostgres::shared();
        server_->clearData();
    }

    // Each call opens a new connection with a session of its own, so SET ROLE, LISTEN or an open
    // transaction on one does not carry over to another.
    TestConnection as(TestRole role) const { return TestConnection(server_->connectionString(role)); }
    TestConnection superuser() const { return TestConnection(server_->superuserConnectionString()); }

    static void addZone(const TestConnection& account, const std::string& zone) {
        // No owner is named: the server files the row under the account that sends it.
        account.exec("INSERT INTO kelvora.zones (zone_name) VALUES ($1)", {zone});
    }
    static void subscribe(const TestConnection& account, const std::string& zone) {
        // The subscription id is built from the zone, so MacLink gives maclink-zone-MacLink. Tests
        // below spell that id out when they repeat or delete the subscription.
        account.exec("SELECT kelvora.put_subscription($1, $2)", {"maclink-zone-" + zone, zone});
    }
    // Writes the whole record, as a save that replaces it does.
    static void saveRecord(const TestConnection& account, const std::string& zone, const std::string& name,
                           const std::string& fields = R"({"until": {"date": "2026-12-24T05:00:00Z"}})") {
        // The record type is fixed to MacViewer here, so a test can see it replaced when it later
        // writes the same record as MacStatus.
        account.exec("SELECT kelvora.put_record($1, $2, 'MacViewer', $3::jsonb)", {zone, name, fields});
    }
    // Zone "MacLink", subscribed, with record "viewer-1".
    static void watchedRecord(const TestConnection& account) {
        addZone(account, "MacLink");
        subscribe(account, "MacLink");
        saveRecord(account, "MacLink", "viewer-1");
    }
    static std::string channelOf(const TestConnection& account) {
        return account.exec("SELECT kelvora.notification_channel()").value(0, 0);
    }
    static TestConnection listening(TestConnection listener) {
        // LISTEN takes an identifier and no bound parameter, so the channel name has to be quoted
        // into the statement.
        listener.exec("LISTEN " + listener.quotedIdentifier(channelOf(listener)));
        return listener;
    }
    // The table name goes into the statement as it is, so pass fixed names only. An account's
    // count covers just the rows that the policies let it see.
    static int count(const TestConnection& account, const std::string& table) {
        return std::stoi(account.exec("SELECT count(*) FROM kelvora." + table).value(0, 0));
    }

    PrivatePostgres* server_ = nullptr;
};

TEST_F(CloudSchema, AppliesAgainKeepingTheRowsWithoutDoublingAnything) {
    const TestConnection alice = as(TestRole::alice);
    addZone(alice, "MacLink");
    saveRecord(alice, "MacLink", "viewer-1");

    const TestConnection admin = superuser();
    // A group role that someone let log in is set right again.
    admin.exec("ALTER ROLE kelvora_users LOGIN");
    // A database from before the functions: accounts updated and deleted rows themselves.
    admin.exec(
        "GRANT UPDATE, DELETE, TRUNCATE ON kelvora.zones, kelvora.records, kelvora.subscriptions TO "
        "kelvora_users");
    // The first run has to undo the login right and the grants made above. The second shows that
    // the script also succeeds on top of its own result.
    for (int run = 0; run < 2; ++run) {
        const auto applied = admin.runScript(std::string(cloudSchemaSql()));
        ASSERT_TRUE(applied.ok()) << applied.sqlState() << " " << applied.message();
    }
    EXPECT_EQ(count(alice, "records"), 1);
    // Leaving out internal triggers skips those that PostgreSQL creates for foreign keys. This
    // count and the policy count below have to follow when the schema gains or loses one.
    EXPECT_EQ(admin
                  .exec("SELECT count(*) FROM pg_trigger WHERE tgrelid = 'kelvora.records'::regclass "
                        "AND NOT tgisinternal")
                  .value(0, 0),
              "3");
    EXPECT_EQ(admin.exec("SELECT count(*) FROM pg_policies WHERE schemaname = 'kelvora'").value(0, 0), "8");
    EXPECT_EQ(admin.exec("SELECT rolcanlogin FROM pg_roles WHERE rolname = 'kelvora_users'").value(0, 0), "f");
    // Pairs three tables with three rights and counts those that alice holds. Rights gained
    // through the group count as well, so 0 shows that the old grants are gone.
    EXPECT_EQ(admin
                  .exec("SELECT count(*) FROM unnest(ARRAY['zones', 'records', 'subscriptions']) AS t, "
                        "unnest(ARRAY['UPDATE', 'DELETE', 'TRUNCATE']) AS p "
                        "WHERE has_table_privilege('alice', 'kelvora.' || t, p)")
                  .value(0, 0),
              "0");
}

// As the administrator runs it, again and again: psql says nothing at all,
// neither on the first run nor of what a later one finds in place.
TEST_F(CloudSchema, PsqlAppliesItWithoutAWord) {
    testing::ChildProcess::Options schema;
    schema.input = std::string(cloudSchemaSql());
    for (int run = 0; run < 2; ++run) {
        // The -X option skips start-up files, which could print something or change settings. With
        // ON_ERROR_STOP psql ends with a failure status at the first error, where it would
        // otherwise carry on and could still return 0.
        testing::ChildProcess psql(
            {"/usr/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", server_->superuserConnectionString()}, schema);
        EXPECT_EQ(psql.finish(60s), 0) << psql.output();
        EXPECT_EQ(psql.output(), "") << "run " << run;
    }
}

TEST_F(CloudSchema, LoginNeedsTheRolesPassword) {
    // The right password is tried first, so the refusals below cannot come from a server that lets
    // nobody in.
    EXPECT_NO_THROW(as(TestRole::alice));
    const std::string wrong = server_->connectionStringWithoutPassword(TestRole::alice) + " password=wrong";
    EXPECT_THROW(TestConnection{wrong}, std::runtime_error);
    // A server set to trust local connections would accept this one, so it has to fail as well.
    EXPECT_THROW(TestConnection{server_->connectionStringWithoutPassword(TestRole::alice)}, std::runtime_error);
}

TEST_F(CloudSchema, AnotherAccountSeesNoneOfTheRowsAndCannotWriteThem) {
    const TestConnection alice = as(TestRole::alice);
    watchedRecord(alice);

    const TestConnection bob = as(TestRole::bob);
    // Gives bob a row of his own, which the UPDATE below then tries to move to alice.
    addZone(bob, "Mine");
    for (const char* table : {"zones", "records", "subscriptions"}) {
        // Bob may query the tables, so the answer is a count of 0 and not an error: alice's rows
        // are simply not visible to him.
        EXPECT_EQ(
            std::stoi(
                bob.exec(std::string("SELECT count(*) FROM kelvora.") + table + " WHERE owner = 'alice'").value(0, 0)),
            0)
            << table;
    }
    // Rows in alice's name, or moved to her, are refused.
    struct Refused {
        const char* statement;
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
    // The date is the one that watchedRecord wrote, so alice's record was neither replaced nor
    // emptied.
    EXPECT_EQ(alice.exec("SELECT fields->'until'->>'date' FROM kelvora.records").value(0, 0), "2026-12-24T05:00:00Z");
    EXPECT_EQ(count(bob, "zones"), 1);
}

TEST_F(CloudSchema, OnlyMembersOfTheGroupUseTheTables) {
    // This role can log in to the server but does not belong to the group.
    const TestConnection outsider = as(TestRole::outsider);
    for (const char* statement : {
             "SELECT count(*) FROM kelvora.zones",
             "SELECT count(*) FROM kelvora.records",
             "SELECT count(*) FROM kelvora.subscriptions",
             "SELECT count(*) FROM kelvora.quotas",
             "INSERT INTO kelvora.zones (zone_name) VALUES ('MacLink')",
         }) {
        EXPECT_EQ(outsider.run(statement).sqlState(), "42501") << statement;
    }

    // A member that leaves the group loses the tables with it.
    const TestConnection admin = superuser();
    admin.exec("DROP ROLE IF EXISTS leaving");
    admin.exec("CREATE ROLE leaving NOLOGIN IN ROLE kelvora_users");
    // The role cannot log in, so the superuser session takes it on instead.
    admin.exec("SET ROLE leaving");
    // The insert works while the role is a member, so the refusal further down is due to the
    // revoked membership alone.
    EXPECT_TRUE(admin.run("INSERT INTO kelvora.zones (zone_name) VALUES ('MacLink')").ok());
    // Back to the superuser, since the role itself may not change who belongs to the group.
    admin.exec("RESET ROLE");
    admin.exec("REVOKE kelvora_users FROM leaving");
    admin.exec("SET ROLE leaving");
    EXPECT_EQ(admin.run("SELECT count(*) FROM kelvora.zones").sqlState(), "42501");
    admin.exec("RESET ROLE");
    // The row written during the membership outlives it, so it is removed before the role goes.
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
    const std::string read = "SELECT change_tag, modified_at, modified_at <= now() FROM kelvora.records";
    const auto inserted = alice.exec(read);
    EXPECT_NE(inserted.value(0, 0), "mine");
    EXPECT_FALSE(inserted.value(0, 0).empty());
    // The time came back as text, so the server does the comparing. The limit lies a day after the
    // time the client sent, which keeps a time zone offset from letting the client's own value
    // pass.
    EXPECT_EQ(alice.exec("SELECT $1::timestamptz > '2001-01-02T00:00:00Z'", {inserted.value(0, 1)}).value(0, 0), "t");
    EXPECT_EQ(inserted.value(0, 2), "t");

    // Each statement is a transaction of its own, so the server's clock has moved on and the
    // second time must be strictly later than the first.
    alice.exec("SELECT kelvora.put_record('MacLink', 'mac', 'MacStatus', '{\"intervalSec\": {\"int\": 300}}')");
    const auto updated = alice.exec(read);
    EXPECT_NE(updated.value(0, 0), inserted.value(0, 0));
    EXPECT_NE(updated.value(0, 0), "mine");
    EXPECT_EQ(
        alice.exec("SELECT $1::timestamptz > $2::timestamptz", {updated.value(0, 1), inserted.value(0, 1)}).value(0, 0),
        "t");
}

TEST_F(CloudSchema, DeletingAZoneTakesItsRecordsAndSubscriptions) {
    const TestConnection alice = as(TestRole::alice);
    // Both zones get the same contents, so a delete that reached too far would show in the one
    // that should stay.
    for (const char* zone : {"MacLink", "Other"}) {
        addZone(alice, zone);
        subscribe(alice, zone);
        saveRecord(alice, zone, "mac");
        saveRecord(alice, zone, "viewer-mac");
    }
    EXPECT_EQ(alice.exec("SELECT kelvora.delete_zone('MacLink')").value(0, 0), "t");
    // Grouping gives one row for each zone that still has records, so 1 means that a single zone
    // is left. The next query finds both records of Other.
    EXPECT_EQ(alice.exec("SELECT zone_name, count(*) FROM kelvora.records GROUP BY zone_name").rows(), 1);
    EXPECT_EQ(alice.exec("SELECT zone_name FROM kelvora.records WHERE zone_name = 'Other'").rows(), 2);
    EXPECT_EQ(alice.exec("SELECT zone_name FROM kelvora.subscriptions").value(0, 0), "Other");
    EXPECT_EQ(count(alice, "subscriptions"), 1);
    // Deleting a zone that is already gone is answered with false and is no error.
    EXPECT_EQ(alice.exec("SELECT kelvora.delete_zone('MacLink')").value(0, 0), "f");
}

TEST_F(CloudSchema, TheFunctionsReplaceAndDeleteTheCallersRows) {
    const TestConnection alice = as(TestRole::alice);
    alice.exec("SELECT kelvora.put_zone('MacLink')");
    // Putting the same zone twice must succeed, and the count below shows that it stays a single
    // row.
    alice.exec("SELECT kelvora.put_zone('MacLink')");
    subscribe(alice, "MacLink");
    // This is the id that subscribe() built, so the call repeats the subscription instead of
    // adding one.
    alice.exec("SELECT kelvora.put_subscription('maclink-zone-MacLink', 'MacLink')");
    saveRecord(alice, "MacLink", "mac", R"({"a": 1})");
    // Replaces the type and the fields together. The fields are not merged: only b is left, and a
    // is gone.
    alice.exec("SELECT kelvora.put_record('MacLink', 'mac', 'MacStatus', '{\"b\": 2}')");
    EXPECT_EQ(alice.exec("SELECT record_type, fields::text FROM kelvora.records").value(0, 1), R"({"b": 2})");
    EXPECT_EQ(alice.exec("SELECT record_type FROM kelvora.records").value(0, 0), "MacStatus");
    EXPECT_EQ(count(alice, "zones"), 1);
    EXPECT_EQ(count(alice, "subscriptions"), 1);

    EXPECT_EQ(alice.exec("SELECT kelvora.delete_record('MacLink', 'mac')").value(0, 0), "t");
    // The answer tells whether a row was there: true for the first delete, false for the second.
    EXPECT_EQ(alice.exec("SELECT kelvora.delete_record('MacLink', 'mac')").value(0, 0), "f");
    EXPECT_EQ(alice.exec("SELECT kelvora.delete_subscription('maclink-zone-MacLink')").value(0, 0), "t");
    EXPECT_EQ(count(alice, "records"), 0);
    EXPECT_EQ(count(alice, "subscriptions"), 0);
    // A record or subscription outside any zone of the caller's.
    EXPECT_EQ(alice.run("SELECT kelvora.put_record('Nowhere', 'mac', 'MacStatus', '{}')").sqlState(), "23503");
    EXPECT_EQ(alice.run("SELECT kelvora.put_subscription('s', 'Nowhere')").sqlState(), "23503");
    // Only members of the group call them.
    EXPECT_EQ(as(TestRole::outsider).run("SELECT kelvora.put_zone('MacLink')").sqlState(), "42501");
}

// Bob, with his own zone, tries every way at alice's rows and at stalling her.
TEST_F(CloudSchema, AnotherAccountCannotTouchTheRowsThroughTheFunctionsNorLockThem) {
    const TestConnection alice = as(TestRole::alice);
    watchedRecord(alice);
    const TestConnection bob = as(TestRole::bob);
    addZone(bob, "Mine");

    struct Attempt {
        std::string statement;
        const char* sqlState;  // empty: runs, and changes nothing of alice's
    };
    // The deletes run without an error because they look only at the caller's rows, and bob has
    // none by these names. The two puts that fail need a zone MacLink of his own, which he lacks
    // at that point, hence 23503.
    std::vector<Attempt> attempts = {
        {"SELECT kelvora.put_record('MacLink', 'viewer-1', 'MacViewer', '{}')", "23503"},
        {"SELECT kelvora.delete_record('MacLink', 'viewer-1')", ""},
        {"SELECT kelvora.put_subscription('maclink-zone-MacLink', 'MacLink')", "23503"},
        {"SELECT kelvora.delete_subscription('maclink-zone-MacLink')", ""},
        {"SELECT kelvora.delete_zone('MacLink')", ""},
        {"SELECT kelvora.put_zone('MacLink')", ""},  // a zone of bob's own
        {"SELECT kelvora.delete_zone('MacLink')", ""},
        {"INSERT INTO kelvora.records (owner, zone_name, record_name, record_type) "
         "VALUES ('alice', 'MacLink', 'viewer-1', 'MacViewer') ON CONFLICT DO NOTHING",
         "42501"},
        {"SELECT * FROM kelvora.quotas FOR UPDATE", "42501"},
        {"SELECT * FROM kelvora.channels FOR SHARE", "42501"},
        {"SET ROLE alice", "42501"},
    };
    // Each table gets three changes, four row locks and five table locks, so this adds 5 * 12 = 60
    // attempts to the list above.
    for (const char* table : {"zones", "records", "subscriptions", "quotas", "channels"}) {
        const std::string name = std::string("kelvora.") + table;
        attempts.push_back({"UPDATE " + name + " SET owner = owner", "42501"});
        attempts.push_back({"DELETE FROM " + name, "42501"});
        attempts.push_back({"TRUNCATE " + name, "42501"});
        // PostgreSQL asks for the right to update before it locks rows, so being able to read them
        // is not enough.
        for (const char* lock : {"FOR UPDATE", "FOR NO KEY UPDATE", "FOR SHARE", "FOR KEY SHARE"})
            attempts.push_back({"SELECT 1 FROM " + name + " " + lock, "42501"});
        // Three of PostgreSQL's eight table lock modes are left out: ACCESS SHARE, ROW SHARE and
        // ROW EXCLUSIVE. They do not block ordinary reads and writes, and the next test has bob
        // hold two of them.
        for (const char* mode :
             {"SHARE UPDATE EXCLUSIVE", "SHARE", "SHARE ROW EXCLUSIVE", "EXCLUSIVE", "ACCESS EXCLUSIVE"})
            attempts.push_back({"LOCK TABLE " + name + " IN " + mode + " MODE", "42501"});
    }
    for (const Attempt& attempt : attempts) {
        // Each attempt has its own transaction. The rollback ends the failed state that an error
        // leaves behind, and it removes the zone that put_zone creates, so no attempt changes the
        // conditions for the next.
        bob.exec("BEGIN");
        EXPECT_EQ(bob.run(attempt.statement).sqlState(), attempt.sqlState) << attempt.statement;
        bob.exec("ROLLBACK");
    }
    EXPECT_EQ(count(alice, "zones"), 1);
    EXPECT_EQ(count(alice, "subscriptions"), 1);
    EXPECT_EQ(alice.exec("SELECT fields->'until'->>'date' FROM kelvora.records").value(0, 0), "2026-12-24T05:00:00Z");
}

TEST_F(CloudSchema, NothingAnotherAccountHoldsStallsTheOwnersWrites) {
    // Both accounts get a quota, so that their writes have one to be held against. The limit is
    // far above what the test stores, so no refusal comes from it.
    superuser().exec("INSERT INTO kelvora.quotas (owner, max_bytes) VALUES ('alice', 100000), ('bob', 100000)");
    const TestConnection alice = as(TestRole::alice);
    watchedRecord(alice);
    // A write that had to wait would fail here rather than hang.
    alice.exec("SET lock_timeout = '2s'");

    const TestConnection bob = as(TestRole::bob);
    // Bob's zone has the same name as alice's, so his calls below use identical names and differ
    // only in their owner.
    addZone(bob, "MacLink");
    // This transaction stays open until alice has finished, because table locks and
    // transaction-level advisory locks are held until it ends.
    bob.exec("BEGIN");
    // Everything bob may still take, held in one open transaction.
    for (const char* statement : {
             "LOCK TABLE kelvora.zones, kelvora.records, kelvora.subscriptions IN ROW EXCLUSIVE MODE",
             "LOCK TABLE kelvora.quotas, kelvora.channels IN ACCESS SHARE MODE",
             "SELECT pg_advisory_xact_lock(hashtext('kelvora.quotas'), hashtext('alice'))",
             "SELECT pg_advisory_xact_lock(hashtext('kelvora.quotas'), hashtext('bob'))",
             "SELECT kelvora.put_record('MacLink', 'viewer-1', 'MacViewer', '{}')",
             "SELECT kelvora.put_subscription('maclink-zone-MacLink', 'MacLink')",
             "SELECT kelvora.notification_channel()",
         }) {
        // Each of these must succeed, or bob would hold less than the test claims. PostgreSQL lets
        // any role take an advisory lock on any key, so alice's writes must not depend on getting
        // the one that bears her name.
        EXPECT_TRUE(bob.run(statement).ok()) << statement;
    }
    // From here on alice replaces, adds and deletes a record, repeats a subscription and adds a
    // zone, all while bob's locks are held.
    saveRecord(alice, "MacLink", "viewer-1", R"({"n": 2})");
    saveRecord(alice, "MacLink", "viewer-2");
    EXPECT_EQ(alice.exec("SELECT kelvora.delete_record('MacLink', 'viewer-2')").value(0, 0), "t");
    subscribe(alice, "MacLink");
    addZone(alice, "Other");
    bob.exec("ROLLBACK");
    // The new fields are in place, so alice's replacement took effect and bob's record of the same
    // name did not touch it.
    EXPECT_EQ(alice.exec("SELECT fields::text FROM kelvora.records").value(0, 0), R"({"n": 2})");
}

TEST_F(CloudSchema, EveryChangeInASubscribedZoneNotifiesItsOwner) {
    // Listening starts before the writes, since PostgreSQL does not keep notifications for
    // sessions that begin to listen later.
    const TestConnection listener = listening(as(TestRole::alice));
    const std::string channel = channelOf(listener);
    // A second connection of the same account, so the notice has to pass through the server to
    // another session.
    const TestConnection writer = as(TestRole::alice);
    addZone(writer, "MacLink");
    subscribe(writer, "MacLink");
    // An insert, a replacement and a delete, the three ways a record can change.
    for (const char* change : {
             "INSERT INTO kelvora.records (zone_name, record_name, record_type) VALUES ('MacLink', 'viewer-1', "
             "'MacViewer')",
             "SELECT kelvora.put_record('MacLink', 'viewer-1', 'MacViewer', "
             "'{\"until\": {\"date\": \"2026-12-24T05:00:00Z\"}}')",
             "SELECT kelvora.delete_record('MacLink', 'viewer-1')",
         }) {
        writer.exec(change);
        // Waiting after each change ties the notice to it. One that stayed silent fails here under
        // its own statement and is not hidden by the next.
        const auto notification = listener.nextNotification(notificationBound);
        ASSERT_TRUE(notification) << change;
        EXPECT_EQ(notification->channel, channel);
        // The payload names the zone only, so a listener learns where to look and not what
        // changed.
        EXPECT_EQ(notification->payload, "MacLink");
    }
}

TEST_F(CloudSchema, NoNotificationWithoutASubscriptionOfTheOwner) {
    const TestConnection listener = listening(as(TestRole::alice));
    const TestConnection alice = as(TestRole::alice);
    // Alice subscribes to Watched but not to Quiet, so a check that asked only whether she has
    // some subscription would wrongly notify her.
    addZone(alice, "Quiet");
    addZone(alice, "Watched");
    subscribe(alice, "Watched");
    const TestConnection bob = as(TestRole::bob);
    addZone(bob, "Quiet");
    // Bob is subscribed to a zone of the same name, so a lookup by zone name without the owner
    // would be caught too.
    subscribe(bob, "Quiet");

    saveRecord(alice, "Quiet", "viewer-1");
    saveRecord(bob, "Quiet", "viewer-1");
    // Notifications arrive in commit order: had either write sent one to
    // alice, it would come before this mark.
    alice.exec("SELECT pg_notify(kelvora.notification_channel(), 'mark')");
    // The mark has to be the first to arrive, which proves the silence before it without waiting
    // out a time limit.
    const auto first = listener.nextNotification(notificationBound);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload, "mark");
}

TEST_F(CloudSchema, TheChannelIsOneOnlyItsAccountCanName) {
    const TestConnection alice = as(TestRole::alice);
    const TestConnection bob = as(TestRole::bob);
    const std::string channel = channelOf(alice);
    // The same on every call and connection, random, and short enough that LISTEN keeps it whole.
    EXPECT_EQ(channelOf(as(TestRole::alice)), channel);
    EXPECT_NE(channelOf(bob), channel);
    // The name must not contain the account's, or it would be easier for others to work out.
    EXPECT_EQ(channel.find("alice"), std::string::npos);
    // The lower bound asks for a name long enough to hold a good deal of randomness. The upper one
    // is PostgreSQL's limit for identifiers, beyond which a name is cut off.
    EXPECT_GE(channel.size(), 40u);
    EXPECT_LE(channel.size(), 63u);
    // Bob reads his own channel's row only, and cannot ask for alice's.
    EXPECT_EQ(bob.exec("SELECT owner FROM kelvora.channels").value(0, 0), "bob");
    EXPECT_EQ(count(bob, "channels"), 1);
    // Only the failure matters here, so no particular state is expected.
    EXPECT_NE(bob.run("SELECT kelvora.notification_channel('alice')").sqlState(), "");

    // A role that set itself to another still gets the channel of the role that logged in.
    const TestConnection admin = superuser();
    admin.exec("DROP ROLE IF EXISTS acting");
    admin.exec("CREATE ROLE acting NOLOGIN IN ROLE kelvora_users");
    // This membership is what lets bob take the role on. Without it SET ROLE is refused, as it is
    // for alice's role in the attempts further up.
    admin.exec("GRANT acting TO bob");
    bob.exec("SET ROLE acting");
    // One side is asked while acting as the other role, the other side by a fresh login of bob's,
    // and both must name the same channel.
    EXPECT_EQ(channelOf(bob), channelOf(as(TestRole::bob)));
    bob.exec("RESET ROLE");
    // Removes a channel row that may have been filed under this role before the role itself is
    // dropped.
    admin.exec("DELETE FROM kelvora.channels WHERE owner = 'acting'");
    admin.exec("DROP ROLE acting");
}

TEST_F(CloudSchema, QuotaRefusesWritesBeyondItAsDiskFull) {
    superuser().exec("INSERT INTO kelvora.quotas (owner, max_bytes) VALUES ('alice', 3000)");
    // Letters that do not compress, so the fields take their length on the server too.
    std::mt19937 random(3);
    // The fixed seed gives the same letters on every run, so the sizes do not vary between runs.
    auto letters = [&](size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += char('a' + random() % 26);
        return text;
    };
    // Two records of some 1200 letters fit into the quota of 3000, while a third would bring the
    // total to about 3600.
    const std::string kilobyte = R"({"payload": {"bytes": ")" + letters(1200) + R"("}})";
    const std::string twoKilobytes = R"({"payload": {"bytes": ")" + letters(2000) + R"("}})";
    // Both accounts store the same records, so bob shows what happens without a quota.
    for (TestRole role : {TestRole::alice, TestRole::bob}) {
        const TestConnection account = as(role);
        addZone(account, "MacLink");
        saveRecord(account, "MacLink", "first", kilobyte);
        saveRecord(account, "MacLink", "second", kilobyte);
    }

    const TestConnection alice = as(TestRole::alice);
    const std::string save = "SELECT kelvora.put_record('MacLink', $1, 'MacStatus', $2::jsonb)";
    EXPECT_EQ(alice.run(save, {"third", kilobyte}).sqlState(), "53100");
    // The plain INSERT is held to the limit as well, so leaving the function aside gains no room.
    EXPECT_EQ(alice
                  .run("INSERT INTO kelvora.records (zone_name, record_name, record_type, fields) "
                       "VALUES ('MacLink', 'third', 'MacStatus', $1)",
                       {kilobyte})
                  .sqlState(),
              "53100");
    // Replacing a record counts it once.
    EXPECT_TRUE(alice.run(save, {"first", kilobyte}).ok());
    // Growing one record to 2000 letters beside the other's 1200 gives about 3200, so a
    // replacement is refused too once the new total is too large.
    EXPECT_EQ(alice.run(save, {"second", twoKilobytes}).sqlState(), "53100");
    EXPECT_EQ(count(alice, "records"), 2);

    // Bob has no quota.
    const TestConnection bob = as(TestRole::bob);
    // This brings bob to about 4400 letters, well past the limit that stopped alice.
    EXPECT_TRUE(bob.run(save, {"third", twoKilobytes}).ok());
}

// Names count as much as fields: zones and subscriptions, each every byte of its row.
TEST_F(CloudSchema, QuotaCountsZonesSubscriptionsAndRecordNames) {
    const TestConnection alice = as(TestRole::alice);
    const std::string longName(200, 'z');
    // One way to use up the quota. Each call tries to add a single row and returns the server's
    // answer, so the loop can see when it is refused.
    struct Filler {
        const char* what;
        std::function<testing::TestResult(int)> add;
    };
    // The number at the end makes each name new, so every call adds a row and none replaces an
    // earlier one. The record case has empty fields, so its size is nearly all name.
    const std::vector<Filler> fillers = {
        {"zones", [&](int i) { return alice.run("SELECT kelvora.put_zone($1)", {longName + std::to_string(i)}); }},
        {"zones inserted",
         [&](int i) {
             return alice.run("INSERT INTO kelvora.zones (zone_name) VALUES ($1)", {longName + std::to_string(i)});
         }},
        {"subscriptions",
         [&](int i) {
             return alice.run("SELECT kelvora.put_subscription($1, 'MacLink')", {longName + std::to_string(i)});
         }},
        {"record names",
         [&](int i) {
             return alice.run("SELECT kelvora.put_record('MacLink', $1, 'T', '{}')", {longName + std::to_string(i)});
         }},
    };
    for (const Filler& filler : fillers) {
        // Each way is measured from empty tables, so the quota and the zone have to be put in
        // again. The zone is needed by the subscriptions and records, which cannot exist without
        // one.
        server_->clearData();
        superuser().exec("INSERT INTO kelvora.quotas (owner, max_bytes) VALUES ('alice', 4096)");
        addZone(alice, "MacLink");
        int added = 0;
        std::string refusal;
        // The limit of 100 only ends the loop if nothing is ever refused. The refusal then stays
        // empty and the check below fails.
        for (; added < 100; ++added) {
            const auto result = filler.add(added);
            if (!result.ok()) {
                refusal = result.sqlState();
                break;
            }
        }
        EXPECT_EQ(refusal, "53100") << filler.what;
        // Names of 201 or more bytes fit into 4096 about 20 times at best. The first zone and the
        // other columns take room too, so fewer must fit.
        EXPECT_LT(added, 20) << filler.what;
        // At least six have to fit, so a row may not be charged at more than about 680 bytes, some
        // three times its name.
        EXPECT_GT(added, 5) << filler.what;
    }
}

}  // namespace
}  // namespace kelvora
