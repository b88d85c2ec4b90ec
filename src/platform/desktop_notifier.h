#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kelvora::platform {

class Logger;

// A notice on the desktop, the kind that pops up and waits in a list.
struct DesktopNotification {
    std::string tag;  // a later notice with the same tag takes this one's place
    std::string summary;
    std::string body;
    bool critical = false;  // shown until dismissed, where the desktop does that
};

// The desktop's notification service. Main thread only.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;

    // Shows the notice without waiting for the desktop. One that cannot be
    // shown (no service) is logged, once, and nothing else happens.
    virtual void show(const DesktopNotification& notification) = 0;
    // opened runs on the main thread when the user clicks one of this
    // process's notices.
    virtual void onOpened(std::function<void()> opened) = 0;
};

// The notification service of the session the process runs in.
std::unique_ptr<DesktopNotifier> sessionDesktopNotifier(std::shared_ptr<Logger> log);

}  // namespace kelvora::platform
