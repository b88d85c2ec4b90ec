#pragma once

#include "platform/remote_notifications.h"
#include "store/link_feed.h"
#include "store/link_state.h"

namespace kelvora {

// The whole phone-link uploader: fed by the store, read by the views, and
// handed the push service's events by the application delegate.
class LinkUploader : public LinkState, public LinkFeed {
    Q_OBJECT

public:
    explicit LinkUploader(QObject* parent = nullptr);

    // Asks for pushes while the link may use the cloud.
    virtual void registerForPushIfEnabled() = 0;
    virtual void pushRegistered() = 0;
    virtual void pushRegistrationFailed() = 0;
    virtual void pushReceived() = 0;
    // Where the push service reports from the next registration on; the
    // uploader's own entry points above unless the application routes them
    // through its delegate.
    virtual void setPushHandlers(platform::RemoteNotifications::Handlers handlers) = 0;
};

}  // namespace kelvora
