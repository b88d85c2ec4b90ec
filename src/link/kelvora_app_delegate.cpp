/*
 * Connects application launch and push events to the uploader. The constructor installs three
 * handlers in the uploader, each of which calls one of the delegate's own methods, and that method
 * makes one call back into the uploader.
 */
#include "link/kelvora_app_delegate.h"

namespace kelvora {

KelvoraAppDelegate::KelvoraAppDelegate(LinkUploader& uploader, QObject* parent)
    : QObject(parent), uploader_(&uploader) {
    // The uploader keeps the handlers, so a plain this could dangle there; a QPointer turns null
    // when the delegate is destroyed.
    const QPointer<KelvoraAppDelegate> weak(this);
    uploader.setPushHandlers({
        [weak] {
            if (weak) weak->didRegisterForRemoteNotifications();
        },
        [weak] {
            if (weak) weak->didFailToRegisterForRemoteNotifications();
        },
        [weak] {
            if (weak) weak->didReceiveRemoteNotification();
        },
    });
}

// The constructor has already installed the handlers, so the outcome of this registration has
// somewhere to go.
void KelvoraAppDelegate::applicationDidFinishLaunching() {
    if (uploader_) uploader_->registerForPushIfEnabled();
}

void KelvoraAppDelegate::didRegisterForRemoteNotifications() {
    if (uploader_) uploader_->pushRegistered();
}

void KelvoraAppDelegate::didFailToRegisterForRemoteNotifications() {
    if (uploader_) uploader_->pushRegistrationFailed();
}

// The notification's contents are never read: any push means "look at the viewer".
void KelvoraAppDelegate::didReceiveRemoteNotification() {
    if (uploader_) uploader_->pushReceived();
}

}  // namespace kelvora
