#include <gtest/gtest.h>

#include "link/mac_link_uploader.h"
#include "store/app_settings.h"
#include "support/store_settings.h"

namespace kelvora {
namespace {

TEST(MacLinkUploader, StatusTextBeforeAnythingWasSent) {
    auto& uploader = MacLinkUploader::shared();
    testing::StoreSettingsBackend backend;
    {
        auto settings = testing::makeSettings(backend);
        uploader.configure(*settings, {});
        EXPECT_EQ(uploader.statusText(), "準備中");
        settings->setLinkEnabled(false);
        EXPECT_EQ(uploader.statusText(), "オフ");
        settings->setLinkEnabled(true);
    }
    // The settings went with their store: the uploader reads them as absent.
    EXPECT_EQ(uploader.statusText(), "オフ");
    EXPECT_EQ(uploader.account(), MacLinkUploader::Account::unknown);
    EXPECT_FALSE(uploader.lastUpload());
    EXPECT_FALSE(uploader.viewerActive());
}

}  // namespace
}  // namespace kelvora
