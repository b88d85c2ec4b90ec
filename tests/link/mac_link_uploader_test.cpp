#include <regex>

#include <gtest/gtest.h>

#include "link/mac_link_uploader.h"
#include "store/app_settings.h"
#include "support/simulated_link.h"
#include "support/store_settings.h"
#include "support/virtual_scheduler.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;

// An uploader on fakes, in virtual time.
class MacLinkUploaderTest : public ::testing::Test {
protected:
    testing::VirtualScheduler scheduler;
    testing::SimulatedLink link{scheduler};
    testing::StoreSettingsBackend backend;
};

TEST_F(MacLinkUploaderTest, StatusTextFollowsTheAttachedSettings) {
    auto uploader = link.uploader();
    EXPECT_EQ(uploader->statusText(), "オフ");  // nothing attached yet
    {
        auto settings = testing::makeSettings(backend);
        uploader->configure(*settings, {});
        EXPECT_EQ(uploader->statusText(), "準備中");
        settings->setLinkEnabled(false);
        EXPECT_EQ(uploader->statusText(), "オフ");
        settings->setLinkEnabled(true);
    }
    // The settings went with their store: the uploader reads them as absent.
    EXPECT_EQ(uploader->statusText(), "オフ");
    EXPECT_EQ(uploader->account(), MacLinkUploader::Account::unknown);
    EXPECT_FALSE(uploader->lastUpload());
    EXPECT_FALSE(uploader->viewerActive());
    EXPECT_FALSE(uploader->lastError());
}

TEST_F(MacLinkUploaderTest, WithTheLinkOffNothingReachesTheCloudOrThePushService) {
    backend.preferences->setBoolean("linkEnabled", false);
    auto settings = testing::makeSettings(backend);
    auto uploader = link.uploader();
    uploader->configure(*settings, {});
    uploader->start();
    uploader->record(MacSnapshot{});
    scheduler.advance(30min);
    EXPECT_EQ(link.cloud->totalCalls(), 0);
    EXPECT_EQ(link.push->registrations, 0);
    EXPECT_TRUE(link.log->lines.empty());
    EXPECT_EQ(uploader->statusText(), "オフ");
}

TEST_F(MacLinkUploaderTest, TheMacIDIsMadeOnceAndKeptInThePreferences) {
    const std::string made = link.uploader()->macID();
    EXPECT_TRUE(std::regex_match(made, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << made;
    EXPECT_EQ(link.preferences->string("macLinkID"), made);

    EXPECT_EQ(link.uploader()->macID(), made);  // a later run reads it back
    EXPECT_EQ(link.preferences->writes["macLinkID"], 1);

    link.preferences->setString("macLinkID", "made by an earlier version");  // any stored text is kept as it is
    EXPECT_EQ(link.uploader()->macID(), "made by an earlier version");
}

}  // namespace
}  // namespace kelvora
