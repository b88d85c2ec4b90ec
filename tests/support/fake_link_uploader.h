/*
 * Stands in for the uploader in tests, in both directions. Settings, snapshots and alerts from the
 * store go on to the public feed, where the test reads them back, while push events raise
 * counters. The other way, the test calls the setters, which change what the getters return and
 * notify through the matching LinkState member.
 */
#pragma once

#include <string>

#include "link/link_uploader.h"
#include "support/fake_link_feed.h"

namespace kelvora::testing {

// An uploader that remembers what the store and the push service hand it and
// shows whatever state the test gives it; each setter notifies only on a
// change, as the real one does.
class FakeLinkUploader final : public LinkUploader {
public:
    FakeLinkFeed feed;  // what the store handed it
    int pushRegistrationsAsked = 0;
    int pushesRegistered = 0;
    int pushRegistrationsFailed = 0;
    int pushesReceived = 0;
    platform::RemoteNotifications::Handlers pushHandlers;
    // Returned by statusText as it stands: it does not follow the account or the last error, and
    // assigning it notifies nobody.
    std::string status = "準備中";

    void configure(AppSettings& settings, SnapshotProvider provider) override {
        // The feed connects itself to the settings here, so its settingsApplied counts only
        // changes made after this call.
        feed.configure(settings, std::move(provider));
    }
    void start() override { feed.start(); }
    void record(const MacSnapshot& s) override { feed.record(s); }
    void recordAlerts(const std::vector<Alert>& active, bool fired) override { feed.recordAlerts(active, fired); }
    void registerForPushIfEnabled() override { ++pushRegistrationsAsked; }
    void pushRegistered() override { ++pushesRegistered; }
    void pushRegistrationFailed() override { ++pushRegistrationsFailed; }
    void pushReceived() override { ++pushesReceived; }
    // Kept so that a test can invoke them itself; a later call replaces the earlier handlers.
    void setPushHandlers(platform::RemoteNotifications::Handlers h) override { pushHandlers = std::move(h); }

    Account account() const override { return account_; }
    const std::optional<TimePoint>& lastUpload() const override { return lastUpload_; }
    bool viewerActive() const override { return viewerActive_; }
    const std::optional<std::string>& lastError() const override { return lastError_; }
    const std::vector<std::string>& lanEndpoints() const override { return lanEndpoints_; }
    std::string statusText() const override { return status; }

    void setAccount(Account a) { change(account_, a, &LinkState::accountChanged); }
    void setLastUpload(std::optional<TimePoint> t) { change(lastUpload_, t, &LinkState::lastUploadChanged); }
    void setViewerActive(bool v) { change(viewerActive_, v, &LinkState::viewerActiveChanged); }
    void setLastError(std::optional<std::string> e) { change(lastError_, std::move(e), &LinkState::lastErrorChanged); }
    void setLanEndpoints(std::vector<std::string> e) {
        change(lanEndpoints_, std::move(e), &LinkState::lanEndpointsChanged);
    }

private:
    // Stores the value before notifying, so a listener that calls the getter sees the new one.
    // With viewerActive_ false, setViewerActive(true) notifies once and a second
    // setViewerActive(true) does nothing. T is deduced from both field and value, so their types
    // must agree exactly.
    template <typename T>
    void change(T& field, T value, void (LinkState::*changed)()) {
        if (field == value) return;
        field = std::move(value);
        (this->*changed)();
    }

    // The starting values count as current: setting the account to unknown first thing notifies
    // nobody.
    Account account_ = Account::unknown;
    std::optional<TimePoint> lastUpload_;
    bool viewerActive_ = false;
    std::optional<std::string> lastError_;
    std::vector<std::string> lanEndpoints_;
};

}  // namespace kelvora::testing
