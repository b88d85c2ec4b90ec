#pragma once

#include "platform/notification_source.h"

namespace kelvora::platform {

// A notification that never arrives, for a process that watches nothing
// behind it (no cloud account that could change).
class NoNotifications final : public NotificationSource {
public:
    void observe(std::function<void()>) override {}
};

}  // namespace kelvora::platform
