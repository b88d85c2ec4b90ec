#pragma once

#include <memory>

namespace kelvora::platform {

// Whether the application starts when the user logs in. The system's
// registration is the only record of it.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // Registered and enabled.
    virtual bool isEnabled() const = 0;
    // Each answers whether the change was made.
    virtual bool registerItem() = 0;
    virtual bool unregisterItem() = 0;
};

// The login item that starts this application's installed executable.
std::shared_ptr<LoginItem> mainAppLoginItem();

}  // namespace kelvora::platform
