#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/notification_source.h"

namespace kelvora::platform {

// One key of the user's preferences as the file holds it, whichever process
// wrote it: its notification arrives each time the key's value changes.
class WatchedPreference : public NotificationSource {
public:
    // The value as last read; none when the key is missing or not a string.
    virtual std::optional<std::string> string() const = 0;
};

// The key in the user's standard preferences file, watched from the main
// thread's event loop.
std::shared_ptr<WatchedPreference> watchStandardPreference(const std::string& key);

}  // namespace kelvora::platform
