#include <chrono>
#include <iostream>

#include <QTimer>
#include <gtest/gtest.h>

#include "link/cloud/cloud_account_cache.h"
#include "link/cloud/postgres_cloud.h"
#include "link/cloud/postgres_push_channel.h"
#include "link/kelvora_app_delegate.h"
#include "link/mac_link_uploader.h"
#include "platform/linux/desktop/system_credential_store.h"
#include "platform/scheduler.h"
#include "store/app_settings.h"
#include "support/postgres/private_postgres.h"
#include "support/postgres/test_connection.h"
#include "support/private_keyring.h"
#include "support/scoped_environment.h"
#include "support/simulated_link.h"
#include "support/store_settings.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::PrivatePostgres;
using testing::TestRole;

// The longest the main thread's event loop went without turning, sampled by a
// timer every few milliseconds.
class LoopStallMeter {
public:
    LoopStallMeter() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        longest_ = {};
        last_ = Clock::now();
        timer_.start(5);
    }
    std::chrono::milliseconds longest() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration longest_{};
};

// The uploader on the real services of the running application: the
// session's keyring holding the account's password, the account cache, the
// cloud and its pushes on the private server. While the keyring is stopped, a
// phone starts watching: the push is looked at, the computer goes live, and
// the menu-bar item and the popover (the main thread) never wait for the keyring.
TEST(KeyringStall, APushWhileTheKeyringIsStoppedNeverHoldsUpTheMainThread) {
    PrivatePostgres& server = PrivatePostgres::shared();
    server.clearData();
    testing::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.running()) << keyring.failure();
    testing::ScopedEnvironment environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress());
    testing::TempFolder files;
    const auto credentials = platform::chooseCredentialStore(files.path());
    const std::string password = server.password(TestRole::alice);
    ASSERT_TRUE(credentials->write(CloudAccount::credentialName, {password.begin(), password.end()}));

    platform::Scheduler& scheduler = platform::systemScheduler();
    testing::FakeNotificationSource stored;
    const std::string connection = server.connectionStringWithoutPassword(TestRole::alice);
    const auto account = std::make_shared<CloudAccountCache>(
        [connection, credentials] { return CloudAccount::read(connection, *credentials); }, scheduler);
    account->start(stored);
    const PostgresCloud::AccountSource current = [account] { return account->current(); };

    testing::SimulatedLink fakes(scheduler);
    MacLinkUploader::Dependencies services = fakes.dependencies();
    services.credentials = credentials;
    services.cloud = std::make_shared<PostgresCloud>(true, current);
    services.accountChanged = account;
    services.push = std::make_shared<PostgresPushChannel>(current);
    MacLinkUploader uploader(services);
    KelvoraAppDelegate delegate(uploader);
    testing::StoreSettingsBackend backend;
    const auto settings = testing::makeSettings(backend);
    uploader.configure(*settings, [&scheduler](bool, const std::function<void(MacSnapshot)>& done) {
        MacSnapshot snapshot;
        snapshot.date = scheduler.now();
        done(snapshot);
    });
    uploader.start();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(testing::waitFor([&] { return uploader.lastUpload().has_value(); }, 20'000)) << uploader.statusText();
    // A push within 2 s of the first tick's viewer check is not looked at.
    testing::waitFor([] { return false; }, 2500);
    ASSERT_FALSE(uploader.pushFailed());

    LoopStallMeter meter;
    meter.start();
    keyring.pause();
    testing::TestConnection(server.connectionString(TestRole::alice))
        .exec(
            "INSERT INTO kelvora.records (zone_name, record_name, record_type, fields) "
            "VALUES ('MacLink', $1, 'MacViewer', jsonb_build_object('until', jsonb_build_object('date', "
            "to_char((now() + interval '1 minute') AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'))))",
            {"viewer-" + uploader.macID()});
    EXPECT_TRUE(testing::waitFor([&] { return uploader.viewerActive(); }, 2000)) << "seen by push, keyring or not";
    testing::waitFor([] { return false; }, 10'000);  // the keyring stays stopped for 10 s
    keyring.resume();
    const auto longest = meter.longest();
    std::cout << "longest wait of the main thread's event loop with the keyring stopped: " << longest.count()
              << " ms\n";
    ::testing::Test::RecordProperty("longestLoopStallMs", int(longest.count()));
    // A stall on the keyring lasts its whole 5 s deadline; a turn of the loop, milliseconds.
    EXPECT_LT(longest, 1s);
}

}  // namespace
}  // namespace kelvora
