#pragma once

#include <optional>

#include "platform/remote_notifications.h"

namespace kelvora::testing {

// Push registration whose outcome and pushes the test delivers itself;
// counts registrations. Nothing is delivered while unregistered.
struct FakeRemoteNotifications : platform::RemoteNotifications {
    std::optional<Handlers> handlers;
    int registrations = 0;
    int unregistrations = 0;

    void registerForRemoteNotifications(Handlers h) override {
        ++registrations;
        handlers = std::move(h);
    }
    void unregisterForRemoteNotifications() override {
        ++unregistrations;
        handlers.reset();
    }

    void succeed() const {
        if (handlers) handlers->registered();
    }
    void fail() const {
        if (handlers) handlers->failedToRegister();
    }
    void push() const {
        if (handlers) handlers->received();
    }
};

}  // namespace kelvora::testing
