#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QPointer>

#include "core/time_point.h"
#include "store/link_uploader.h"

namespace kelvora {

// Decides when and how the figures reach the phone, and shows its state. One
// per process, on the main thread. The cloud and LAN paths are not wired in
// yet, so the state stays where it starts: account unknown, nothing sent.
class MacLinkUploader : public QObject, public LinkUploader {
    Q_OBJECT

public:
    enum class Account { unknown, available, signedOut, restricted, unavailable };

    static MacLinkUploader& shared();

    Account account() const { return account_; }
    const std::optional<TimePoint>& lastUpload() const { return lastUpload_; }
    bool viewerActive() const { return viewerActive_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    bool pushFailed() const { return pushFailed_; }

    // The link's state in words, for the settings window.
    std::string statusText() const;

    void configure(AppSettings& settings, SnapshotProvider provider) override;
    void start() override;
    void record(const MacSnapshot& snapshot) override;
    // Called when the link switch or the link interval changes.
    void applySettings();

signals:
    void accountChanged();
    void lastUploadChanged();
    void viewerActiveChanged();
    void lastErrorChanged();
    void pushFailedChanged();

private:
    MacLinkUploader() = default;

    Account account_ = Account::unknown;
    std::optional<TimePoint> lastUpload_;
    bool viewerActive_ = false;
    std::optional<std::string> lastError_;
    bool pushFailed_ = false;
    QPointer<AppSettings> settings_;  // the store's; gone with it
    SnapshotProvider sample_;
};

}  // namespace kelvora
