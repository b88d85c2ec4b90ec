// The uploader on the private server's cloud, signed in as alice, with the
// other services faked and the loop's sleeps in virtual time: each tick's
// cloud operations are real, and the test waits for their answers.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "link/cloud/cloud_schema.h"
#include "link/cloud/postgres_cloud.h"
#include "link/mac_link_uploader.h"
#include "store/app_settings.h"
#include "support/postgres/private_postgres.h"
#include "support/postgres/test_connection.h"
#include "support/simulated_link.h"
#include "support/store_settings.h"
#include "support/virtual_scheduler.h"
#include "support/wait_for.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::PrivatePostgres;
using testing::TestConnection;
using testing::TestRole;

// Every tick's operations end well within this, whatever the server does.
constexpr int tickBoundMs = 20'000;

class UploaderOnTheServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = &PrivatePostgres::shared();
        server_->clearData();
    }
    void TearDown() override { admin().exec("GRANT kelvora_users TO alice"); }

    TestConnection admin() const { return TestConnection(server_->superuserConnectionString()); }

    // A new uploader on the cloud, started, once its first upload is in.
    void start() {
        MacLinkUploader::Dependencies dependencies = link_.dependencies();
        dependencies.cloud = std::make_shared<PostgresCloud>(
            true, [read = CloudAccount::signedIn(server_->connectionStringWithoutPassword(TestRole::alice),
                                                 std::string(server_->password(TestRole::alice)))] { return read; });
        uploader_ = std::make_unique<MacLinkUploader>(dependencies);
        uploader_->configure(*settings_, [this](bool, const std::function<void(MacSnapshot)>& done) {
            MacSnapshot snapshot;
            snapshot.date = scheduler_.now();
            done(snapshot);
        });
        uploader_->start();
        ASSERT_TRUE(testing::waitFor([&] { return uploader_->lastUpload().has_value(); }, tickBoundMs))
            << uploader_->statusText();
    }
    // Runs the next tick; true once `done` holds.
    template <typename Done>
    bool nextTick(Done done) {
        scheduler_.advance(5min);
        return testing::waitFor(done, tickBoundMs);
    }
    bool uploadedSince(TimePoint before) const { return uploader_->lastUpload() > before && !uploader_->lastError(); }
    int rows(const std::string& table) const {
        return std::stoi(admin().exec("SELECT count(*) FROM kelvora." + table + " WHERE owner = 'alice'").value(0, 0));
    }

    PrivatePostgres* server_ = nullptr;
    testing::VirtualScheduler scheduler_;
    testing::SimulatedLink link_{scheduler_};
    testing::StoreSettingsBackend backend_;
    std::unique_ptr<AppSettings> settings_ = testing::makeSettings(backend_);
    std::unique_ptr<MacLinkUploader> uploader_;
};

// A database recreated or a zone deleted by the administrator leaves records
// that cannot be saved; the zone and subscription are made again.
TEST_F(UploaderOnTheServerTest, AZoneThatIsGoneIsMadeAgainAtTheNextTick) {
    struct Case {
        const char* name;
        bool reloadSchema;
    };
    for (const Case c : {Case{"the zone deleted", false}, Case{"the schema loaded afresh", true}}) {
        SCOPED_TRACE(c.name);
        server_->clearData();
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_EQ(rows("subscriptions"), 1);
        if (c.reloadSchema) {
            const TestConnection superuser = admin();
            superuser.exec("DROP SCHEMA kelvora CASCADE");
            ASSERT_TRUE(superuser.runScript(std::string(cloudSchemaSql())).ok());
        } else {
            admin().exec("DELETE FROM kelvora.zones WHERE owner = 'alice'");
        }

        // The viewer check finds no zone (no viewer); the save fails on it.
        const TimePoint before = *uploader_->lastUpload();
        ASSERT_TRUE(nextTick([&] { return uploader_->lastError().has_value(); }));
        EXPECT_EQ(uploader_->lastUpload(), before);
        EXPECT_TRUE(nextTick([&] { return uploadedSince(before); })) << uploader_->statusText();
        EXPECT_EQ(rows("zones"), 1);
        EXPECT_EQ(rows("subscriptions"), 1);
        EXPECT_EQ(rows("records"), 1);
    }
}

TEST_F(UploaderOnTheServerTest, AMembershipRevokedWhileRunningShowsTheRestrictedAccount) {
    ASSERT_NO_FATAL_FAILURE(start());
    admin().exec("REVOKE kelvora_users FROM alice");
    ASSERT_TRUE(nextTick([&] { return uploader_->lastError().has_value(); }));
    EXPECT_EQ(uploader_->statusText(), "この版では iCloud を使えません");  // the save's permission failure

    EXPECT_TRUE(nextTick([&] { return uploader_->account() == MacLinkUploader::Account::restricted; }))
        << uploader_->statusText();
    EXPECT_EQ(uploader_->statusText(), "iCloud の利用が制限されています");

    admin().exec("GRANT kelvora_users TO alice");
    const TimePoint before = *uploader_->lastUpload();
    EXPECT_TRUE(nextTick([&] { return uploadedSince(before); })) << uploader_->statusText();
    EXPECT_EQ(uploader_->account(), MacLinkUploader::Account::available);
}

}  // namespace
}  // namespace kelvora
