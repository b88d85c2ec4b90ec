/*
 * Runs PostgresPushChannel against a live private Postgres server: a row written through one
 * connection must come back as a callback from the channel, which listens on a connection of its
 * own. The handlers only bump three counters in the fixture, and the tests wait on those. A test
 * that expects a push first subscribes the zone, then makes the channel, waits for registered_ to
 * rise and only then writes, because Postgres does not replay a notification to a session that was
 * not yet listening.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "link/postgres_push_channel.h"
#include "support/postgres/private_postgres.h"
#include "support/postgres/test_connection.h"
#include "support/wait_for.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::PrivatePostgres;
using testing::TestConnection;
using testing::TestRole;

class PostgresPushChannelTest : public ::testing::Test {
protected:
    // The server is shared between tests, so rows left by an earlier one are cleared before the
    // two zones are inserted again.
    void SetUp() override {
        server_.clearData();
        writer_.exec("INSERT INTO kelvora.zones (zone_name) VALUES ('MacLink'), ('Other')");
    }
    // The zone name doubles as the subscription id, so one parameter fills both columns.
    void subscribe(const std::string& zone) const {
        writer_.exec("INSERT INTO kelvora.subscriptions (subscription_id, zone_name) VALUES ($1, $1)", {zone});
    }
    // The upsert makes a repeated write to the same zone and name an update instead of a unique
    // violation; one test below writes the same record twice.
    void writeRecord(const std::string& zone, const std::string& name = "viewer-MAC-1") const {
        writer_.exec(
            "INSERT INTO kelvora.records (zone_name, record_name, record_type, fields) "
            "VALUES ($1, $2, 'MacViewer', '{\"until\": {\"date\": \"2026-12-24T05:00:00Z\"}}') "
            "ON CONFLICT (owner, zone_name, record_name) DO UPDATE SET fields = EXCLUDED.fields",
            {zone, name});
    }
    // The account is captured by value, so the channel reads the same one at each attempt. The
    // handlers capture the fixture, so the returned channel must not outlive it; the tests hold it
    // in a local.
    std::unique_ptr<PostgresPushChannel> channel(const CloudAccount::Read& account) {
        auto made = std::make_unique<PostgresPushChannel>([account] { return account; }, 5s, 100ms);
        made->registerForRemoteNotifications(
            {[this] { ++registered_; }, [this] { ++failed_; }, [this] { ++received_; }});
        return made;
    }
    // The password travels apart from the connection string, which lets a test spoil it alone.
    CloudAccount::Read alice() const {
        return {CloudAccount::Read::Outcome::found,
                {server_.connectionStringWithoutPassword(TestRole::alice), server_.password(TestRole::alice)}};
    }

    PrivatePostgres& server_ = PrivatePostgres::shared();
    // Must stay declared after server_, which its initializer reads.
    const TestConnection writer_{server_.connectionString(TestRole::alice)};
    int registered_ = 0;
    int failed_ = 0;
    int received_ = 0;
};

TEST_F(PostgresPushChannelTest, AWriteToTheViewerRecordArrivesWithinASecond) {
    subscribe("MacLink");
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    writeRecord("MacLink");
    // The one-second limit is itself the assertion here; the ten-second waits elsewhere only bound
    // a slow setup.
    EXPECT_TRUE(testing::waitFor([&] { return received_ == 1; }, 1000));
    EXPECT_EQ(failed_, 0);
}

TEST_F(PostgresPushChannelTest, AZoneWithoutSubscriptionSendsNothing) {
    subscribe("Other");
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    writeRecord("MacLink");
    // The marker comes after the unsubscribed write; it is the only push.
    writeRecord("Other", "marker");
    ASSERT_TRUE(testing::waitFor([&] { return received_ >= 1; }, 10'000));
    // One push has been seen by now; the pause lets a surplus one show up before the exact count
    // is checked.
    testing::settle();
    EXPECT_EQ(received_, 1);
}

TEST_F(PostgresPushChannelTest, AConnectionEndedByTheServerIsReportedAndComesBack) {
    subscribe("MacLink");
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    const TestConnection admin(server_.superuserConnectionString());
    // writer_ is logged in as alice too and is used again below, so the user name alone would
    // match its session as well.
    admin.exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
        "WHERE usename = 'alice' AND application_name = 'kelvora'");
    ASSERT_TRUE(testing::waitFor([&] { return failed_ == 1; }, 10'000));
    // Nothing registers again from here: the second registration comes from the channel
    // reconnecting by itself.
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 2; }, 10'000));
    writeRecord("MacLink");
    EXPECT_TRUE(testing::waitFor([&] { return received_ == 1; }, 10'000));
    EXPECT_EQ(failed_, 1);
}

TEST_F(PostgresPushChannelTest, RegisteringFailsWhenItCannotConnectOrHasNoAccount) {
    auto wrong = alice();
    wrong.account.password = "wrong";
    const auto refused = channel(wrong);
    ASSERT_TRUE(testing::waitFor([&] { return failed_ == 1; }, 10'000));
    // A default Read carries no account, the second way to fail.
    const auto signedOut = channel(CloudAccount::Read{});
    ASSERT_TRUE(testing::waitFor([&] { return failed_ == 2; }, 10'000));
    // Both are unregistered before the pause, so that later attempts cannot add to the count.
    refused->unregisterForRemoteNotifications();
    signedOut->unregisterForRemoteNotifications();
    testing::settle();
    EXPECT_EQ(failed_, 2);
    EXPECT_EQ(registered_, 0);
}

TEST_F(PostgresPushChannelTest, NothingReachesTheHandlersAfterUnregistering) {
    subscribe("MacLink");
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    push->unregisterForRemoteNotifications();
    writeRecord("MacLink");
    // A second registration, made after the write, sees the next write only.
    const auto again = channel(alice());
    // Both channels share the counters: one registration from each makes two. Likewise a stray
    // push to the first would raise received_ to two.
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 2; }, 10'000));
    writeRecord("MacLink");
    ASSERT_TRUE(testing::waitFor([&] { return received_ >= 1; }, 10'000));
    testing::settle();
    EXPECT_EQ(received_, 1);
}

TEST_F(PostgresPushChannelTest, UnregisteringClosesTheListeningConnectionAtOnce) {
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    const TestConnection admin(server_.superuserConnectionString());
    // For an idle session pg_stat_activity shows its last statement, so this counts alice's
    // sessions whose latest statement was a LISTEN.
    auto listening = [&] {
        return admin.exec("SELECT 1 FROM pg_stat_activity WHERE usename = 'alice' AND query LIKE 'LISTEN%'").rows();
    };
    ASSERT_EQ(listening(), 1);
    // The listener sleeps up to a minute between looks unless it is woken.
    push->unregisterForRemoteNotifications();
    EXPECT_TRUE(testing::waitFor([&] { return listening() == 0; }));
}

}  // namespace
}  // namespace kelvora
