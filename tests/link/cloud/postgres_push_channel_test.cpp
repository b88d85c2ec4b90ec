/*
 * Runs PostgresPushChannel against a private Postgres server and checks when it reports being
 * registered, having failed or having received a push. A test subscribes a zone as alice, starts a
 * channel whose handlers raise the fixture's counters, waits for registered_, and only then
 * writes, because Postgres delivers a notification only to sessions already listening. To show
 * that something does not cause a push, the tests follow it with a write that does, let things
 * settle, and check the count. Others end connections from a superuser session or switch the
 * account to follow failure, retry and sign-out.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "link/cloud/postgres_push_channel.h"
#include "support/postgres/private_postgres.h"
#include "support/postgres/test_connection.h"
#include "support/wait_for.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::PrivatePostgres;
using testing::TestConnection;
using testing::TestRole;

// Holds what every test shares: one server, a writer logged in as alice, and the counters. The
// handlers capture this, so the counters add up over all channels a test makes: a second channel's
// registration brings registered_ to 2, not 1.
class PostgresPushChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server is shared between tests, so rows left by an earlier one must go before the
        // zones are inserted again. Both zones belong to alice; a test that writes as bob has to
        // insert his own.
        server_.clearData();
        writer_.exec("INSERT INTO kelvora.zones (zone_name) VALUES ('MacLink'), ('Other')");
    }
    // The zone name serves as both arguments, the subscription's name and the zone it watches.
    void subscribe(const std::string& zone) const { writer_.exec("SELECT kelvora.put_subscription($1, $1)", {zone}); }
    void writeRecord(const std::string& zone, const std::string& name = "viewer-MAC-1") const {
        writer_.exec(
            "SELECT kelvora.put_record($1, $2, 'MacViewer', '{\"until\": {\"date\": \"2026-12-24T05:00:00Z\"}}')",
            {zone, name});
    }
    // A channel registered on account, counting what it reports.
    std::unique_ptr<PostgresPushChannel> listenOn(PostgresCloud::AccountSource account,
                                                  std::shared_ptr<const OwnCloudSessions> ownSessions = nullptr,
                                                  std::function<void()> loginRefused = {}) {
        // The 100ms is the pause between retries, which is why the tests below count a sleep of 1s
        // as ten retries.
        auto made = std::make_unique<PostgresPushChannel>(std::move(account), 5s, 100ms, std::move(ownSessions));
        // Set before registering, so that a refusal of the very first login is reported too.
        made->onLoginRefused(std::move(loginRefused));
        made->registerForRemoteNotifications(
            {[this] { ++registered_; }, [this] { ++failed_; }, [this] { ++received_; }});
        return made;
    }
    std::unique_ptr<PostgresPushChannel> channel(const CloudAccount::Read& account,
                                                 std::shared_ptr<const OwnCloudSessions> ownSessions = nullptr) {
        // The account is copied into the source, so each retry gets the same answer.
        return listenOn([account] { return account; }, std::move(ownSessions));
    }
    // A channel on an account that the test changes, as sign-in and sign-out change it.
    struct Switchable {
        // Guards read, which the test may replace while the channel is asking for it.
        std::mutex guard;
        CloudAccount::Read read;
        std::atomic<int> refusals = 0;
        void set(CloudAccount::Read r) {
            const std::lock_guard lock(guard);
            read = std::move(r);
        }
    };
    std::unique_ptr<PostgresPushChannel> channel(const std::shared_ptr<Switchable>& account) {
        // Both lambdas hold the shared_ptr, so the account lives at least as long as the channel
        // that calls them.
        return listenOn(
            [account] {
                const std::lock_guard lock(account->guard);
                return account->read;
            },
            nullptr, [account] { ++account->refusals; });
    }
    // The channel's own connections (the test's writer is one of alice's too).
    int connectionsOf(TestRole role) const {
        // A new superuser connection is opened for each call. The count always comes back as one
        // row, "0" when nothing matches, so there is a value to convert.
        return std::stoi(
            TestConnection(server_.superuserConnectionString())
                .exec("SELECT count(*) FROM pg_stat_activity WHERE usename = $1 AND application_name = 'kelvora'",
                      {PrivatePostgres::roleName(role)})
                .value(0, 0));
    }
    CloudAccount::Read bob() const {
        return CloudAccount::signedIn(server_.connectionStringWithoutPassword(TestRole::bob),
                                      std::string(server_.password(TestRole::bob)));
    }
    // Saves a status record through the cloud; its failure, if any.
    static std::exception_ptr saveStatus(PostgresCloud& cloud) {
        // The optional tells "not finished" from "finished without failure": a successful save
        // stores a null exception_ptr, which still counts as a value.
        std::optional<std::exception_ptr> outcome;
        const std::string payload = "{}";
        cloud.saveStatus({"MAC-1", Bytes(payload.begin(), payload.end()), 300, TimePoint::clock::now(), "Studio",
                          std::nullopt, Bytes(32, 9)},
                         [&](std::exception_ptr failure) { outcome = std::move(failure); });
        EXPECT_TRUE(testing::waitFor([&] { return outcome.has_value(); }, 40'000));
        // A save that never reports back is returned as a failure, so a caller expecting null does
        // not take a timeout for success.
        return outcome.value_or(std::make_exception_ptr(std::runtime_error("the save did not finish")));
    }
    CloudAccount::Read alice() const {
        return CloudAccount::signedIn(server_.connectionStringWithoutPassword(TestRole::alice),
                                      std::string(server_.password(TestRole::alice)));
    }

    PrivatePostgres& server_ = PrivatePostgres::shared();
    // Initialised from server_, so it must stay declared after it.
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
    EXPECT_TRUE(testing::waitFor([&] { return received_ == 1; }, 1000));
    EXPECT_EQ(failed_, 0);
}

// The computer's own uploads change the zone it is subscribed to; only another
// session's change (the phone's viewer record, another computer's status) wakes it.
TEST_F(PostgresPushChannelTest, TheComputersOwnSavesDoNotWakeItBeforeOrAfterItReconnects) {
    subscribe("MacLink");
    // Shared by the cloud and the channel: the channel can tell the computer's own saves from
    // others only by what the cloud records here, since both log in as alice.
    const auto ownSessions = std::make_shared<OwnCloudSessions>();
    PostgresCloud own(
        true, [account = alice()] { return account; }, 5s, ownSessions);
    const auto push = channel(alice(), ownSessions);
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    // A null exception_ptr is false, so ASSERT_FALSE means the save succeeded.
    ASSERT_FALSE(saveStatus(own));
    // The cloud's connection ends (the listening one stays); the next save
    // notices, and the one after it connects again.
    const TestConnection admin(server_.superuserConnectionString());
    // The query column keeps a session's last statement, so the LISTEN pattern spares the
    // listening connection, and the application name spares writer_, which is needed below.
    admin.exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
        "WHERE usename = 'alice' AND application_name = 'kelvora' AND query NOT LIKE 'LISTEN%'");
    EXPECT_TRUE(saveStatus(own));
    // This save runs in a new server session, so it shows that sessions made after the channel
    // registered are recognised as well.
    ASSERT_FALSE(saveStatus(own));
    writeRecord("MacLink");
    EXPECT_TRUE(testing::waitFor([&] { return received_ >= 1; }, 1000));
    // Any further push would be a save's; those came before the phone's write.
    EXPECT_FALSE(testing::waitFor([&] { return received_ > 1; }, 500)) << received_ << " pushes";
    EXPECT_EQ(failed_, 0);
}

TEST_F(PostgresPushChannelTest, AnotherComputersSaveWakesIt) {
    subscribe("MacLink");
    PostgresCloud other(
        true, [account = alice()] { return account; }, 5s);  // with sessions of its own
    // No own sessions are given, so the save below counts as a foreign one although it uses the
    // same account.
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    ASSERT_FALSE(saveStatus(other));
    EXPECT_TRUE(testing::waitFor([&] { return received_ == 1; }, 1000));
}

TEST_F(PostgresPushChannelTest, NotificationsThatArriveTogetherAreOnePush) {
    subscribe("MacLink");
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    // Committed together, so sent together.
    writer_.exec("SELECT pg_notify(kelvora.notification_channel(), n::text) FROM generate_series(1, 500) AS n");
    ASSERT_TRUE(testing::waitFor([&] { return received_ >= 1; }, 10'000));
    testing::settle();
    // The 500 may be read in a few portions, so a handful of pushes is allowed, but not one for
    // each notification.
    EXPECT_LE(received_, 5);
}

// Bob floods every channel alice's could have been named; none is hers.
TEST_F(PostgresPushChannelTest, AnotherAccountCannotReachTheChannel) {
    subscribe("MacLink");
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    const TestConnection bob(server_.connectionString(TestRole::bob));
    for (const char* guess : {"kelvora:alice", "alice", "kelvora"})
        bob.exec("SELECT pg_notify($1, n::text) FROM generate_series(1, 100) AS n", {guess});
    // The function is evaluated in bob's session, so it names his channel, not alice's.
    bob.exec("SELECT pg_notify(kelvora.notification_channel(), 'his own')");
    // Alice's own change comes after the flood, and is the only push.
    writeRecord("MacLink");
    ASSERT_TRUE(testing::waitFor([&] { return received_ >= 1; }, 10'000));
    testing::settle();
    EXPECT_EQ(received_, 1);
}

TEST_F(PostgresPushChannelTest, AZoneWithoutSubscriptionSendsNothing) {
    subscribe("Other");
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    writeRecord("MacLink");
    // The marker comes after the unsubscribed write; it is the only push.
    writeRecord("Other", "marker");
    ASSERT_TRUE(testing::waitFor([&] { return received_ >= 1; }, 10'000));
    testing::settle();
    EXPECT_EQ(received_, 1);
}

TEST_F(PostgresPushChannelTest, AConnectionEndedByTheServerIsReportedAndComesBack) {
    subscribe("MacLink");
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    const TestConnection admin(server_.superuserConnectionString());
    // The application name keeps writer_ connected, and writeRecord uses it afterwards.
    admin.exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
        "WHERE usename = 'alice' AND application_name = 'kelvora'");
    ASSERT_TRUE(testing::waitFor([&] { return failed_ == 1; }, 10'000));
    // The test does not register again; the channel's own retry does, and calls the same handlers.
    // The write has to wait for this, as one made while disconnected would not be delivered.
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
    const auto signedOut = channel(CloudAccount::Read{});
    ASSERT_TRUE(testing::waitFor([&] { return failed_ == 2; }, 10'000));
    // Both channels would go on retrying. Once they are unregistered the count must stay at 2, one
    // failure from each.
    refused->unregisterForRemoteNotifications();
    signedOut->unregisterForRemoteNotifications();
    testing::settle();
    EXPECT_EQ(failed_, 2);
    EXPECT_EQ(registered_, 0);
}

// The listening connection never outlives the account it was made for.
TEST_F(PostgresPushChannelTest, ALostConnectionIsMadeAgainOnlyForTheAccountSignedInNow) {
    subscribe("MacLink");
    const auto account = std::make_shared<Switchable>();
    account->set(alice());
    const auto push = channel(account);
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    account->set(CloudAccount::Read{});  // signed out while it listens
    // With no application name in the filter this ends writer_ too, so the rest of the test writes
    // through bobWriter only.
    TestConnection(server_.superuserConnectionString())
        .exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'alice'");
    ASSERT_TRUE(testing::waitFor([&] { return failed_ == 1; }, 10'000));
    std::this_thread::sleep_for(1s);  // ten retries' worth
    EXPECT_EQ(connectionsOf(TestRole::alice), 0) << "logged in again as the account signed out";
    EXPECT_EQ(registered_, 1);

    account->set(bob());  // and signed in to another: the retry takes it
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 2; }, 10'000));
    const TestConnection bobWriter(server_.connectionString(TestRole::bob));
    bobWriter.exec("INSERT INTO kelvora.zones (zone_name) VALUES ('MacLink')");
    bobWriter.exec("SELECT kelvora.put_subscription('s', 'MacLink')");
    // Inserted straight into the table, without put_record, so the push has to come from the
    // change to the table itself.
    bobWriter.exec(
        "INSERT INTO kelvora.records (zone_name, record_name, record_type, fields) VALUES ('MacLink', 'v', 'T', '{}')");
    EXPECT_TRUE(testing::waitFor([&] { return received_ >= 1; }, 2000));
    EXPECT_EQ(connectionsOf(TestRole::alice), 0);
}

TEST_F(PostgresPushChannelTest, RegisteringAgainClosesTheOldAccountsConnection) {
    const auto account = std::make_shared<Switchable>();
    account->set(alice());
    const auto push = channel(account);
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    // Gives the later count of 0 a meaning: alice's connection was there before the switch.
    ASSERT_EQ(connectionsOf(TestRole::alice), 1);
    account->set(bob());
    push->registerForRemoteNotifications({[this] { ++registered_; }, [this] { ++failed_; }, [this] { ++received_; }});
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 2; }, 10'000));
    // The server may take a moment to drop a session after the client closes it, hence the wait.
    EXPECT_TRUE(testing::waitFor([&] { return connectionsOf(TestRole::alice) == 0; }, 3000));
    EXPECT_EQ(connectionsOf(TestRole::bob), 1);
}

// Logging in with a password the server no longer takes, every few seconds,
// only fills its log: the password is read again and tried seldom.
TEST_F(PostgresPushChannelTest, ARefusedLoginIsToldAndNotTriedEveryRetry) {
    auto wrong = alice();
    wrong.account.password = "wrong";
    const auto account = std::make_shared<Switchable>();
    account->set(wrong);
    const auto push = channel(account);
    ASSERT_TRUE(testing::waitFor([&] { return failed_ == 1; }, 10'000));
    std::this_thread::sleep_for(1s);  // ten retries' worth
    // The first attempt is the one refusal; trying at every 100ms retry would have made about
    // eleven by now.
    EXPECT_EQ(account->refusals, 1);
    EXPECT_EQ(failed_, 1);
}

TEST_F(PostgresPushChannelTest, NothingReachesTheHandlersAfterUnregistering) {
    subscribe("MacLink");
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    // The channel object lives on to the end of the test, so the silence comes from unregistering
    // and not from its destruction.
    push->unregisterForRemoteNotifications();
    writeRecord("MacLink");
    // A second registration, made after the write, sees the next write only.
    const auto again = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 2; }, 10'000));
    writeRecord("MacLink");
    ASSERT_TRUE(testing::waitFor([&] { return received_ >= 1; }, 10'000));
    testing::settle();
    // Two writes were made after unregistering but only one push is counted: the first fell
    // between the two registrations, and the second reached only the new channel.
    EXPECT_EQ(received_, 1);
}

TEST_F(PostgresPushChannelTest, UnregisteringClosesTheListeningConnectionAtOnce) {
    const auto push = channel(alice());
    ASSERT_TRUE(testing::waitFor([&] { return registered_ == 1; }, 10'000));
    const TestConnection admin(server_.superuserConnectionString());
    // Queries afresh at each call. The admin session does not count itself, as it is not alice's.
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
