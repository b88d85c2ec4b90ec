#pragma once

#include <functional>
#include <vector>

#include "platform/notification_source.h"

namespace kelvora::testing {

// A notification the test sends itself with post().
struct FakeNotificationSource : platform::NotificationSource {
    std::vector<std::function<void()>> observers;

    void observe(std::function<void()> handler) override { observers.push_back(std::move(handler)); }
    void post() const {
        for (const auto& observer : observers) observer();
    }
};

}  // namespace kelvora::testing
