#pragma once

#include "link/mac_link_cloud.h"

namespace kelvora {

// The cloud of a process that has no cloud service to reach: it reports itself
// unavailable, so the link runs none of its cloud steps, and the one call made
// regardless (deleting the status record when the link is switched off) fails
// with MacLinkCloudError unavailable, as every operation does.
class UnavailableCloud final : public MacLinkCloud {
public:
    bool isAvailable() const override { return false; }
    void checkAccount(Done done) override;
    void createZone(Done done) override;
    void saveSubscription(Done done) override;
    void fetchViewerUntil(const std::string& macID, ViewerDone done) override;
    void saveStatus(const Status& status, Done done) override;
    void deleteRecord(const std::string& recordName, Done done) override;
};

}  // namespace kelvora
