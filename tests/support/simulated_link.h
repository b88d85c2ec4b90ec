/*
 * Gathers the fakes an uploader depends on and builds uploaders from them. Uploaders made by one
 * object get the same fakes, so a test can set up or inspect them through these members. The
 * scheduler is only referenced and the computer name is read through this object, so both must
 * stay alive, and this object in place, while an uploader may use them.
 */
#pragma once

#include <memory>

#include "link/mac_link_uploader.h"
#include "support/fake_cloud.h"
#include "support/fake_credential_store.h"
#include "support/fake_lan_server.h"
#include "support/fake_logger.h"
#include "support/fake_notification_source.h"
#include "support/fake_remote_notifications.h"
#include "support/in_memory_preferences.h"

namespace kelvora::testing {

// What an uploader reaches outside itself, all fakes on the test's scheduler;
// uploader() makes one on them.
struct SimulatedLink {
    explicit SimulatedLink(platform::Scheduler& scheduler)
        : scheduler(scheduler), cloud(std::make_shared<FakeCloud>(scheduler)) {}

    MacLinkUploader::Dependencies dependencies() {
        // Filled by position, so the order must follow the declaration of Dependencies. didWake
        // and accountChanged have the same type: swapped, they would still compile but deliver
        // each other's notifications.
        return {scheduler,
                preferences,
                credentials,
                cloud,
                log,
                didWake,
                accountChanged,
                push,
                [this] { return computerName; },
                lanServers.factory()};
    }
    std::unique_ptr<MacLinkUploader> uploader() { return std::make_unique<MacLinkUploader>(dependencies()); }

    platform::Scheduler& scheduler;
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakeCredentialStore> credentials = std::make_shared<FakeCredentialStore>();
    // Made in the constructor, unlike the other fakes, because it needs the scheduler.
    std::shared_ptr<FakeCloud> cloud;
    std::shared_ptr<FakeLogger> log = std::make_shared<FakeLogger>();
    std::shared_ptr<FakeNotificationSource> didWake = std::make_shared<FakeNotificationSource>();
    std::shared_ptr<FakeNotificationSource> accountChanged = std::make_shared<FakeNotificationSource>();
    std::shared_ptr<FakeRemoteNotifications> push = std::make_shared<FakeRemoteNotifications>();
    // Read anew at each call of the lambda above, so a test can rename the computer after the
    // uploader is made.
    std::string computerName = "Test Computer";
    FakeLANServers lanServers;
};

}  // namespace kelvora::testing
