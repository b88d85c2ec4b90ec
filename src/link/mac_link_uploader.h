#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "model/time_point.h"
#include "store/link_uploader.h"

namespace kelvora {

class MacLinkCloud;

namespace platform {
class CredentialStore;
class Logger;
class NotificationSource;
class PreferencesStore;
class RemoteNotifications;
class Scheduler;
}  // namespace platform

// Decides when and how the figures reach the phone, and shows its state. On
// the main thread. The cloud and LAN paths are not wired in yet, so the state
// stays where it starts: account unknown, nothing sent.
class MacLinkUploader : public LinkUploader {
    Q_OBJECT

public:
    // Everything it reaches outside itself; each must outlive the uploader.
    struct Dependencies {
        platform::Scheduler& scheduler;
        std::shared_ptr<platform::PreferencesStore> defaults;
        std::shared_ptr<platform::CredentialStore> credentials;
        std::shared_ptr<MacLinkCloud> cloud;
        std::shared_ptr<platform::Logger> log;
        std::shared_ptr<platform::NotificationSource> didWake;
        std::shared_ptr<platform::NotificationSource> accountChanged;
        std::shared_ptr<platform::RemoteNotifications> push;
    };

    // Loads the link identity from the preferences, creating it on first use.
    explicit MacLinkUploader(Dependencies dependencies, QObject* parent = nullptr);
    ~MacLinkUploader() override;

    // The process's one uploader, on the real platform services; made on first use.
    static MacLinkUploader& shared();

    Account account() const override { return account_; }
    const std::optional<TimePoint>& lastUpload() const override { return lastUpload_; }
    bool viewerActive() const override { return viewerActive_; }
    const std::optional<std::string>& lastError() const override { return lastError_; }
    bool pushFailed() const { return pushFailed_; }
    // Names this Mac's status and viewer records and its LAN service; never changes.
    const std::string& macID() const { return macID_; }

    std::string statusText() const override;

    void configure(AppSettings& settings, SnapshotProvider provider) override;
    void start() override;
    void record(const MacSnapshot& snapshot) override;
    void applySettings() override;

signals:
    void pushFailedChanged();

private:
    Dependencies services_;
    Account account_ = Account::unknown;
    std::optional<TimePoint> lastUpload_;
    bool viewerActive_ = false;
    std::optional<std::string> lastError_;
    bool pushFailed_ = false;
    QPointer<AppSettings> settings_;  // the store's; gone with it
    SnapshotProvider sample_;
    std::string macID_;
};

}  // namespace kelvora
