#include "link/kelvora_app_delegate.h"

#include <QPointer>

#include "store/link_uploader.h"

namespace kelvora {

KelvoraAppDelegate::KelvoraAppDelegate(LinkUploader& uploader, QObject* parent) : QObject(parent), uploader_(uploader) {
    const QPointer<KelvoraAppDelegate> weak(this);
    uploader_.setPushHandlers({
        [weak] { if (weak) weak->didRegisterForRemoteNotifications(); },
        [weak] { if (weak) weak->didFailToRegisterForRemoteNotifications(); },
        [weak] { if (weak) weak->didReceiveRemoteNotification(); },
    });
}

void KelvoraAppDelegate::applicationDidFinishLaunching() { uploader_.registerForPushIfEnabled(); }

void KelvoraAppDelegate::didRegisterForRemoteNotifications() { uploader_.pushRegistered(); }

void KelvoraAppDelegate::didFailToRegisterForRemoteNotifications() { uploader_.pushRegistrationFailed(); }

// The notification's contents are never read: any push means "look at the viewer".
void KelvoraAppDelegate::didReceiveRemoteNotification() { uploader_.pushReceived(); }

}  // namespace kelvora
