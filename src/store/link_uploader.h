#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QObject>

#include "model/mac_snapshot.h"
#include "model/time_point.h"
#include "platform/remote_notifications.h"

namespace kelvora {

class AppSettings;

// What the store and the views on it need of the phone-link uploader: the
// store configures it with the settings and a sampling function, starts it
// once and hands it every snapshot; once started, it follows the link switch
// and interval of those settings itself, wherever they were changed; the
// views show its state; the application delegate hands it the push service's
// events. Lives on the main thread; each signal fires there,
// only when its value changed.
class LinkUploader : public QObject {
    Q_OBJECT

public:
    enum class Account { unknown, available, signedOut, restricted, unavailable };

    // Produces a fresh snapshot for the link (live: a phone is watching).
    using SnapshotProvider = std::function<void(bool live, std::function<void(MacSnapshot)> done)>;

    explicit LinkUploader(QObject* parent = nullptr);

    virtual void configure(AppSettings& settings, SnapshotProvider provider) = 0;
    virtual void start() = 0;
    virtual void record(const MacSnapshot& snapshot) = 0;
    // Acts on the link switch and interval as they are now; runs by itself
    // when either changes.
    virtual void applySettings() = 0;

    // Asks for pushes while the link may use the cloud.
    virtual void registerForPushIfEnabled() = 0;
    virtual void pushRegistered() = 0;
    virtual void pushRegistrationFailed() = 0;
    virtual void pushReceived() = 0;
    // Where the push service reports from the next registration on; the
    // uploader's own entry points above unless the application routes them
    // through its delegate.
    virtual void setPushHandlers(platform::RemoteNotifications::Handlers handlers) = 0;

    virtual Account account() const = 0;
    virtual const std::optional<TimePoint>& lastUpload() const = 0;
    virtual bool viewerActive() const = 0;
    virtual const std::optional<std::string>& lastError() const = 0;
    // The link's state in words, for the settings window; follows the values above.
    virtual std::string statusText() const = 0;

signals:
    void accountChanged();
    void lastUploadChanged();
    void viewerActiveChanged();
    void lastErrorChanged();
};

}  // namespace kelvora
