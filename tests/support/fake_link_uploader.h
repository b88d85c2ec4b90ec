#pragma once

#include <string>
#include <vector>

#include "store/app_settings.h"
#include "store/link_uploader.h"

namespace kelvora::testing {

// An uploader that remembers what the store hands it and shows whatever state
// the test gives it; each setter notifies only on a change, as the real one does.
class FakeLinkUploader final : public LinkUploader {
public:
    std::vector<MacSnapshot> recorded;
    SnapshotProvider provider;
    int starts = 0;
    int settingsApplied = 0;  // link changes of the attached settings
    int pushRegistrationsAsked = 0;
    int pushesRegistered = 0;
    int pushRegistrationsFailed = 0;
    int pushesReceived = 0;
    platform::RemoteNotifications::Handlers pushHandlers;
    std::string status = "準備中";

    // Like the real one, it follows the attached settings' link switch and interval.
    void configure(AppSettings& settings, SnapshotProvider p) override {
        provider = std::move(p);
        for (auto changed : {&AppSettings::linkEnabledChanged, &AppSettings::linkIntervalMinutesChanged})
            connect(&settings, changed, this, [this] { ++settingsApplied; });
    }
    void start() override { ++starts; }
    void record(const MacSnapshot& s) override { recorded.push_back(s); }
    void applySettings() override { ++settingsApplied; }
    void registerForPushIfEnabled() override { ++pushRegistrationsAsked; }
    void pushRegistered() override { ++pushesRegistered; }
    void pushRegistrationFailed() override { ++pushRegistrationsFailed; }
    void pushReceived() override { ++pushesReceived; }
    void setPushHandlers(platform::RemoteNotifications::Handlers h) override { pushHandlers = std::move(h); }

    Account account() const override { return account_; }
    const std::optional<TimePoint>& lastUpload() const override { return lastUpload_; }
    bool viewerActive() const override { return viewerActive_; }
    const std::optional<std::string>& lastError() const override { return lastError_; }
    std::string statusText() const override { return status; }

    void setAccount(Account a) { change(account_, a, &LinkUploader::accountChanged); }
    void setLastUpload(std::optional<TimePoint> t) { change(lastUpload_, t, &LinkUploader::lastUploadChanged); }
    void setViewerActive(bool v) { change(viewerActive_, v, &LinkUploader::viewerActiveChanged); }
    void setLastError(std::optional<std::string> e) {
        change(lastError_, std::move(e), &LinkUploader::lastErrorChanged);
    }

private:
    template <typename T>
    void change(T& field, T value, void (LinkUploader::*changed)()) {
        if (field == value) return;
        field = std::move(value);
        (this->*changed)();
    }

    Account account_ = Account::unknown;
    std::optional<TimePoint> lastUpload_;
    bool viewerActive_ = false;
    std::optional<std::string> lastError_;
};

}  // namespace kelvora::testing
