#pragma once

#include <memory>

#include "platform/remote_notifications.h"

namespace kelvora::platform {

// Pushes where no cloud service sends any: every registration fails.
class UnavailableRemoteNotifications final : public RemoteNotifications {
public:
    void registerForRemoteNotifications(Handlers handlers) override;
    void unregisterForRemoteNotifications() override;

private:
    // Dropped by unregistering, so a failure still on its way reaches nobody.
    std::shared_ptr<Handlers> handlers_;
};

}  // namespace kelvora::platform
