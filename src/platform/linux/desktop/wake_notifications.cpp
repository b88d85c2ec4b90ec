#include <QDBusConnection>

#include "platform/linux/desktop/system_wake_source.h"

namespace kelvora::platform {

std::shared_ptr<NotificationSource> systemWakeNotifications() {
    // One for the process while anyone holds it; every observer shares it.
    static std::weak_ptr<NotificationSource> shared;
    if (auto source = shared.lock()) return source;
    auto source = std::make_shared<SystemWakeSource>(std::make_unique<LogindWakeSource>(QDBusConnection::systemBus()),
                                                     std::make_unique<ClockJumpWakeSource>());
    shared = source;
    return source;
}

}  // namespace kelvora::platform
