/*
 * Takes a registration and reports its failure through the main thread's queue, not within the
 * call.
 */
#include "platform/linux/desktop/unavailable_remote_notifications.h"

#include "platform/main_thread.h"

namespace kelvora::platform {

void UnavailableRemoteNotifications::registerForRemoteNotifications(Handlers handlers) {
    handlers_ = std::make_shared<Handlers>(std::move(handlers));
    // The posted work holds only a weak pointer, so registering again or destroying the object
    // also silences a failure still queued.
    postToMainThread([weak = std::weak_ptr<Handlers>(handlers_)] {
        if (auto handlers = weak.lock(); handlers && handlers->failedToRegister) handlers->failedToRegister();
    });
}

void UnavailableRemoteNotifications::unregisterForRemoteNotifications() { handlers_.reset(); }

std::shared_ptr<RemoteNotifications> systemRemoteNotifications() {
    return std::make_shared<UnavailableRemoteNotifications>();
}

}  // namespace kelvora::platform
