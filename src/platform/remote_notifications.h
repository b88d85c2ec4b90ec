#pragma once

#include <functional>

namespace kelvora::platform {

// The silent pushes the cloud sends when something the application subscribed
// to changes. Their contents are never read: only that one arrived.
class RemoteNotifications {
public:
    // All run on the main thread.
    struct Handlers {
        std::function<void()> registered;        // when registration succeeded (again after a loss)
        std::function<void()> failedToRegister;  // when it failed, or pushes that came were lost
        std::function<void()> received;          // for every notification after registering
    };

    virtual ~RemoteNotifications() = default;

    // Asks for pushes; the outcome and what arrives go to handlers, never
    // before this returns. Registering again replaces the handlers.
    virtual void registerForRemoteNotifications(Handlers handlers) = 0;
    // No more pushes and no more calls to the handlers.
    virtual void unregisterForRemoteNotifications() = 0;
};

}  // namespace kelvora::platform
