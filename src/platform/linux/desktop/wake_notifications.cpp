#include "platform/no_notifications.h"

namespace kelvora::platform {

std::shared_ptr<NotificationSource> systemWakeNotifications() { return std::make_shared<NoNotifications>(); }

}  // namespace kelvora::platform
