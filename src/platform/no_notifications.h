#pragma once

#include "platform/notification_source.h"

namespace kelvora::platform {

// A notification that never arrives, where nothing stands behind it (the
// account-changed notification of a process without a cloud account).
class NoNotifications final : public NotificationSource {
public:
    void observe(std::function<void()>) override {}
};

}  // namespace kelvora::platform
