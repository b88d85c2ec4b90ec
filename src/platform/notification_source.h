#pragma once

#include <functional>
#include <memory>

namespace kelvora::platform {

// A system notification that carries nothing but its arrival: the machine
// woke from sleep, the cloud account changed.
class NotificationSource {
public:
    virtual ~NotificationSource() = default;

    // handler runs on the main thread each time the notification arrives, for
    // as long as the source lives; it is never removed.
    virtual void observe(std::function<void()> handler) = 0;
};

// The machine woke from sleep; for the process's main thread.
std::shared_ptr<NotificationSource> systemWakeNotifications();

}  // namespace kelvora::platform
