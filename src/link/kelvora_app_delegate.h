#pragma once

#include <QObject>
#include <QPointer>

#include "link/link_uploader.h"

namespace kelvora {

// Receives the application's launch and remote-notification callbacks and
// hands each to the uploader. On Linux the push service is what calls the
// notification callbacks: the delegate makes itself the uploader's push
// handler set, so every registration outcome and push passes through here.
// Lives as long as the application; handlers that outlive it, and callbacks
// that outlive the uploader, do nothing.
class KelvoraAppDelegate : public QObject {
    Q_OBJECT

public:
    explicit KelvoraAppDelegate(LinkUploader& uploader, QObject* parent = nullptr);

    void applicationDidFinishLaunching();
    void didRegisterForRemoteNotifications();
    void didFailToRegisterForRemoteNotifications();
    void didReceiveRemoteNotification();

private:
    QPointer<LinkUploader> uploader_;
};

}  // namespace kelvora
