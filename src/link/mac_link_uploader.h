#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "link/cloud/mac_link_cloud.h"
#include "link/lan/lan_server.h"
#include "link/link_uploader.h"
#include "link/task_slot.h"
#include "link/wire/mac_history_builder.h"
#include "link/wire/mac_payload.h"
#include "link/wire/symmetric_key.h"
#include "model/time_point.h"
#include "platform/remote_notifications.h"
#include "platform/scheduler.h"

namespace kelvora {

namespace platform {
class CredentialStore;
class Logger;
class NotificationSource;
class PreferencesStore;
}  // namespace platform

// Decides when and how the figures reach the phone, and shows its state: the
// status record every interval, every 10 s while a phone's viewer record says
// it watches, and a LAN server for the phone while it does. On the main
// thread; every sleep and "now" goes through the scheduler.
class MacLinkUploader : public LinkUploader {
    Q_OBJECT

public:
    using LANServerFactory = std::function<std::unique_ptr<LANServer>(const std::string& macID, const SymmetricKey& key,
                                                                      LANServer::ClientCountHandler onClientCount)>;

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
        std::function<std::string()> computerName;
        LANServerFactory makeLANServer;
    };

    static constexpr std::chrono::seconds livePeriod{10};
    static constexpr std::chrono::seconds defaultInterval{300};
    static constexpr std::chrono::seconds viewerCheckSpacing{2};
    static constexpr std::chrono::seconds livePayloadReuse{3};
    static constexpr std::chrono::seconds lanPeriod{2};
    static constexpr std::chrono::seconds pollPeriod{60};
    static constexpr std::chrono::seconds pollTolerance{5};
    // The furthest ahead a viewer's "until" counts, from when it is first read:
    // a phone that keeps watching writes a new one well before.
    static constexpr std::chrono::minutes longestWatch{15};

    // Loads the link identity, creating it on first use.
    explicit MacLinkUploader(Dependencies dependencies, QObject* parent = nullptr);
    ~MacLinkUploader() override;

    // The process's one uploader: made once, by the application's start, on
    // the real platform services; never destroyed.
    static void makeShared(Dependencies dependencies);
    static MacLinkUploader& shared();

    Account account() const override { return account_; }
    const std::optional<TimePoint>& lastUpload() const override { return lastUpload_; }
    bool viewerActive() const override { return viewerActive_; }
    const std::optional<std::string>& lastError() const override { return lastError_; }
    const std::vector<std::string>& lanEndpoints() const override { return lanEndpoints_; }
    bool pushFailed() const { return pushFailed_; }
    // Names this Mac's status and viewer records and its LAN service; never changes.
    const std::string& macID() const { return macID_; }

    std::string statusText() const override;

    void configure(AppSettings& settings, SnapshotProvider provider) override;
    void start() override;
    void record(const MacSnapshot& snapshot) override;
    // A new alert uploads at once; the record carries the active ones from then on.
    void recordAlerts(const std::vector<Alert>& active, bool fired) override;
    // Acts on the link switch and interval as they are now; runs by itself
    // when either changes.
    void applySettings();

    void registerForPushIfEnabled() override;
    void pushRegistered() override;
    void pushRegistrationFailed() override;
    void pushReceived() override;
    void setPushHandlers(platform::RemoteNotifications::Handlers handlers) override;

signals:
    void pushFailedChanged();

private:
    using Run = TaskSlot::Run;
    using PayloadDone = std::function<void(std::optional<MacPayload>)>;

    bool cloudEnabled() const;
    // What applySettings acts on: the link interval in minutes while the link is on, none while off.
    std::optional<int> wantedLink() const;
    void linkSettingsChanged();
    bool isLive() const;
    std::chrono::seconds intervalSeconds() const;

    // The main loop: one tick, then a sleep of the period that tick leaves.
    void restartLoop();
    void tick(Run run);
    void checkAccount(Run run);
    void accountChecked(Run run, const std::exception_ptr& failure);
    void createZone(Run run);
    void zoneCreated(Run run, const std::exception_ptr& failure);
    void saveSubscription(Run run);
    void subscriptionSaved(Run run, const std::exception_ptr& failure);
    void checkViewerInTick(Run run);
    void buildPayloadInTick(Run run);
    void upload(Run run, std::optional<MacPayload> payload);
    void uploaded(Run run, uint64_t switchOffsBefore, TimePoint at, const std::exception_ptr& failure);
    void endTick(Run run);
    void sleepUntilNextTick(Run run);
    // A step of the main loop's run, taken only while that run is current.
    template <typename... Args>
    auto inLoop(Run run, void (MacLinkUploader::*step)(Run, Args...));

    // Runs done when finished, whatever it found; done may be dropped once the uploader is gone.
    void checkViewer(bool fromTheLoop, std::function<void()> done);
    void viewerFetched(bool fromTheLoop, std::optional<TimePoint> until, const std::exception_ptr& failure);
    TimePoint liveUntilFor(TimePoint until, TimePoint now);
    void makePayload(PayloadDone done);
    void report(const std::exception_ptr& error);
    void learnFrom(const std::exception_ptr& failure);

    void startLAN();
    void clientsChanged(uint64_t server, int count);
    void sendToLAN(Run run);
    void stopLive();

    void sleepUntilNextPoll(Run run);
    void poll(Run run);

    void setAccount(Account account);
    void setLastUpload(std::optional<TimePoint> lastUpload);
    void setViewerActive(bool active);
    void setLastError(std::optional<std::string> lastError);
    void setLanEndpoints(std::vector<std::string> endpoints);
    void setPushFailed(bool failed);

    Dependencies services_;
    Account account_ = Account::unknown;
    std::optional<TimePoint> lastUpload_;
    bool viewerActive_ = false;
    std::optional<std::string> lastError_;
    std::vector<std::string> lanEndpoints_;
    bool pushFailed_ = false;
    QPointer<AppSettings> settings_;  // the store's; gone with it
    SnapshotProvider sample_;
    bool started_ = false;
    std::optional<int> appliedLink_;  // wantedLink() when applySettings or start last ran
    TaskSlot loop_;
    TaskSlot pollTask_;
    TaskSlot lanTask_;
    std::unique_ptr<LANServer> server_;
    uint64_t serverGeneration_ = 0;  // tells a stopped server's late counts from the current one's
    int lanClients_ = 0;
    std::optional<TimePoint> liveUntil_;
    MacHistoryBuilder history_;
    std::string alerts_ = "[]";
    std::optional<Run> payloadInTick_;  // the tick whose payload is being made, until it uploads
    bool zoneReady_ = false;
    bool subscriptionReady_ = false;
    bool accountInDoubt_ = false;  // an operation failed as if the account could no longer be used
    uint64_t switchOffs_ = 0;      // a save asked before the last switch-off no longer counts
    // Measured on the monotonic clock, so setting the date does not stretch or shrink them.
    std::optional<platform::MonotonicClock::time_point> lastViewerCheck_;  // none: the distant past
    std::optional<std::pair<platform::MonotonicClock::time_point, MacPayload>> livePayloadCache_;
    // The viewer's "until" as last fetched, and until when it lets the link be live.
    std::optional<std::pair<TimePoint, TimePoint>> viewerGrant_;
    platform::RemoteNotifications::Handlers pushHandlers_;
    std::string macID_;
    SymmetricKey lanKey_;
};

}  // namespace kelvora
