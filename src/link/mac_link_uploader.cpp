#include "link/mac_link_uploader.h"

#include <stdexcept>

#include <QUuid>

#include "link/cloud/cloud_account.h"
#include "link/cloud/cloud_error_code.h"
#include "link/cloud/cloud_texts.h"
#include "link/lan/mac_link_lan_key.h"
#include "link/link_texts.h"
#include "platform/credential_store.h"
#include "platform/logger.h"
#include "platform/notification_source.h"
#include "platform/preferences_store.h"
#include "platform/scheduler.h"
#include "store/alert_message.h"
#include "store/app_settings.h"

namespace kelvora {

namespace {

using std::chrono::nanoseconds;

constexpr const char* macIDKey = "macLinkID";

// The stored identifier, whatever it holds; a new upper-case UUID on first use.
std::string loadMacID(platform::PreferencesStore& defaults) {
    if (auto stored = defaults.string(macIDKey)) return *stored;
    std::string created = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    defaults.setString(macIDKey, created);
    return created;
}

// The failure's own words, for the log.
std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

MacLinkUploader::Account accountFor(MacLinkCloudError::Code code) {
    switch (code) {
        case MacLinkCloudError::Code::notSignedIn: return MacLinkUploader::Account::signedOut;
        case MacLinkCloudError::Code::restricted: return MacLinkUploader::Account::restricted;
        case MacLinkCloudError::Code::unavailable: break;
    }
    return MacLinkUploader::Account::unavailable;
}

template <typename T>
bool change(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

}  // namespace

MacLinkUploader::MacLinkUploader(Dependencies dependencies, QObject* parent)
    : LinkUploader(parent),
      services_(std::move(dependencies)),
      pushHandlers_{[weak = QPointer(this)] {
                        if (weak) weak->pushRegistered();
                    },
                    [weak = QPointer(this)] {
                        if (weak) weak->pushRegistrationFailed();
                    },
                    [weak = QPointer(this)] {
                        if (weak) weak->pushReceived();
                    }},
      macID_(loadMacID(*services_.defaults)),
      lanKey_(MacLinkLanKey::load(*services_.credentials, *services_.defaults)) {}

MacLinkUploader::~MacLinkUploader() {
    // The server's thread is gone once it is, so no count arrives for a destroyed uploader.
    server_.reset();
}

namespace {

MacLinkUploader* sharedUploader = nullptr;  // main thread only

}  // namespace

void MacLinkUploader::makeShared(Dependencies dependencies) {
    if (sharedUploader) throw std::logic_error("the process's uploader is made once");
    // Never destroyed, like the process's link.
    sharedUploader = new MacLinkUploader(std::move(dependencies));
}

MacLinkUploader& MacLinkUploader::shared() {
    if (!sharedUploader) throw std::logic_error("the process's uploader is not made yet");
    return *sharedUploader;
}

std::string MacLinkUploader::statusText() const {
    if (!settings_ || !settings_->linkEnabled()) return link_texts::linkOff;
    switch (account_) {
        case Account::unavailable: return lastError_.value_or(cloud_texts::iCloudUnavailable);
        case Account::restricted: return cloud_texts::iCloudRestricted;
        case Account::signedOut: return cloud_texts::iCloudSignedOut;
        case Account::unknown:
        case Account::available: break;
    }
    if (lastError_) return *lastError_;
    if (!lastUpload_) return link_texts::preparing;
    return link_texts::sending;
}

void MacLinkUploader::configure(AppSettings& settings, SnapshotProvider provider) {
    if (settings_) disconnect(settings_, nullptr, this, nullptr);
    settings_ = &settings;
    sample_ = std::move(provider);
    // However the link settings change (the settings window, the preferences
    // file edited by hand or by another process), the uploader follows them.
    for (auto changed : {&AppSettings::linkEnabledChanged, &AppSettings::linkIntervalMinutesChanged})
        connect(&settings, changed, this, &MacLinkUploader::linkSettingsChanged);
}

void MacLinkUploader::start() {
    if (started_) return;
    started_ = true;
    appliedLink_ = wantedLink();
    services_.didWake->observe([weak = QPointer(this)] {
        if (weak && weak->cloudEnabled()) weak->restartLoop();
    });
    services_.accountChanged->observe([weak = QPointer(this)] {
        if (!weak) return;
        weak->setAccount(Account::unknown);
        weak->zoneReady_ = false;
        weak->subscriptionReady_ = false;
        // A watch was the old account's phone's; the new account's phone says its own.
        weak->stopLive();
        if (!weak->cloudEnabled()) return;
        // The pushes follow the account too: the old account's channel closes.
        weak->registerForPushIfEnabled();
        weak->restartLoop();
    });
    if (cloudEnabled()) restartLoop();
}

void MacLinkUploader::record(const MacSnapshot& snapshot) {
    history_.add(snapshot.date, snapshot.cpuUsage,
                 snapshot.temperatures ? snapshot.temperatures->cpuAverage : std::nullopt, snapshot.swapUsed,
                 snapshot.memoryFraction());
}

void MacLinkUploader::recordAlerts(const std::vector<Alert>& active, bool fired) {
    alerts_ = alertsJSON(active);
    // A tick still making its payload uploads them anyway: they may well have come from its own sample.
    if (payloadInTick_ && loop_.isCurrent(*payloadInTick_)) return;
    if (fired && started_ && cloudEnabled()) restartLoop();
}

std::optional<int> MacLinkUploader::wantedLink() const {
    if (!settings_ || !settings_->linkEnabled()) return std::nullopt;
    return settings_->linkIntervalMinutes();
}

void MacLinkUploader::linkSettingsChanged() {
    // An edit of the file may change both keys at once: acted on once. Before start nothing runs.
    if (started_ && wantedLink() != appliedLink_) applySettings();
}

void MacLinkUploader::applySettings() {
    appliedLink_ = wantedLink();
    if (cloudEnabled()) {
        registerForPushIfEnabled();
        restartLoop();
        return;
    }
    // On, but this process may not use the cloud: nothing was sent, so nothing is taken back.
    if (!settings_ || settings_->linkEnabled()) return;
    loop_.cancel();
    pollTask_.cancel();
    ++switchOffs_;
    stopLive();
    services_.push->unregisterForRemoteNotifications();
    // Nobody waits for the answer: a record left behind is overwritten by the next upload.
    services_.cloud->deleteRecord(macID_, [](const std::exception_ptr&) {});
    // Nothing more goes to the cloud until the link is on again.
    services_.cloud->closeConnections([](const std::exception_ptr&) {});
    setLastUpload(std::nullopt);
}

bool MacLinkUploader::cloudEnabled() const {
    return settings_ && settings_->linkEnabled() && services_.cloud->isAvailable();
}

bool MacLinkUploader::isLive() const { return liveUntil_ && *liveUntil_ > services_.scheduler.now(); }

std::chrono::seconds MacLinkUploader::intervalSeconds() const {
    if (!settings_) return defaultInterval;
    return std::chrono::minutes(settings_->linkIntervalMinutes());
}

// The main loop

template <typename... Args>
auto MacLinkUploader::inLoop(Run run, void (MacLinkUploader::*step)(Run, Args...)) {
    return [weak = QPointer(this), run, step](Args... args) {
        if (!weak || !weak->loop_.isCurrent(run)) return;
        (weak.data()->*step)(run, std::forward<Args>(args)...);
    };
}

void MacLinkUploader::restartLoop() { tick(loop_.begin()); }

void MacLinkUploader::tick(Run run) {
    if (!cloudEnabled()) return endTick(run);
    checkAccount(run);
}

void MacLinkUploader::checkAccount(Run run) {
    if (account_ == Account::available && !accountInDoubt_) return createZone(run);
    services_.cloud->checkAccount(inLoop(run, &MacLinkUploader::accountChecked));
}

void MacLinkUploader::accountChecked(Run run, const std::exception_ptr& failure) {
    if (!failure) {
        setAccount(Account::available);
        accountInDoubt_ = false;
        return createZone(run);
    }
    try {
        std::rethrow_exception(failure);
    } catch (const MacLinkCloudError& e) {
        setAccount(accountFor(e.code()));
    } catch (...) {
    }
    report(failure);
    endTick(run);
}

void MacLinkUploader::createZone(Run run) {
    if (zoneReady_) return saveSubscription(run);
    services_.cloud->createZone(inLoop(run, &MacLinkUploader::zoneCreated));
}

void MacLinkUploader::zoneCreated(Run run, const std::exception_ptr& failure) {
    if (failure) {
        report(failure);
        return endTick(run);
    }
    zoneReady_ = true;
    saveSubscription(run);
}

void MacLinkUploader::saveSubscription(Run run) {
    if (subscriptionReady_) return checkViewerInTick(run);
    services_.cloud->saveSubscription(inLoop(run, &MacLinkUploader::subscriptionSaved));
}

void MacLinkUploader::subscriptionSaved(Run run, const std::exception_ptr& failure) {
    // The upload goes ahead without it; the next tick tries again.
    if (failure) {
        services_.log->error("subscription failed: " + describe(failure));
        learnFrom(failure);
    } else {
        subscriptionReady_ = true;
    }
    checkViewerInTick(run);
}

void MacLinkUploader::checkViewerInTick(Run run) {
    // While live, pushes bring the viewer's changes; without them every tick looks.
    if (isLive() && !pushFailed_) return buildPayloadInTick(run);
    checkViewer(true, inLoop(run, &MacLinkUploader::buildPayloadInTick));
}

void MacLinkUploader::buildPayloadInTick(Run run) {
    payloadInTick_ = run;
    makePayload(inLoop(run, &MacLinkUploader::upload));
}

void MacLinkUploader::upload(Run run, std::optional<MacPayload> payload) {
    payloadInTick_.reset();
    if (!payload || !cloudEnabled() || account_ != Account::available) return endTick(run);
    Bytes json;
    try {
        json = payload->jsonData();
    } catch (...) {
        report(std::current_exception());
        return endTick(run);
    }
    const TimePoint now = services_.scheduler.now();
    const ByteView key = lanKey_.bytes();
    MacLinkCloud::Status status{macID_,
                                std::move(json),
                                intervalSeconds().count(),
                                now,
                                services_.computerName(),
                                payload->snapshot.model,
                                Bytes(key.begin(), key.end()),
                                alerts_};
    services_.cloud->saveStatus(
        status, [weak = QPointer(this), run, switchOffs = switchOffs_, now](const std::exception_ptr& failure) {
            if (weak) weak->uploaded(run, switchOffs, now, failure);
        });
}

void MacLinkUploader::uploaded(Run run, uint64_t switchOffsBefore, TimePoint at, const std::exception_ptr& failure) {
    // A saved record counts even when a wake or a settings change restarted
    // the loop meanwhile; only switching off disowns it. A restarted loop's
    // failure is left to the new run, which makes its own save.
    const bool current = loop_.isCurrent(run);
    if (!failure && switchOffs_ == switchOffsBefore) {
        setLastUpload(at);
        setLastError(std::nullopt);
    } else if (failure && current) {
        report(failure);
    }
    if (current) endTick(run);
}

void MacLinkUploader::endTick(Run run) {
    if (liveUntil_ && *liveUntil_ <= services_.scheduler.now()) stopLive();
    sleepUntilNextTick(run);
}

void MacLinkUploader::sleepUntilNextTick(Run run) {
    // Chosen afresh after every tick, so entering or leaving live changes the cadence at once.
    const nanoseconds period = isLive() ? nanoseconds(livePeriod) : nanoseconds(intervalSeconds());
    loop_.sleep(services_.scheduler.schedule(period, period / 10, inLoop(run, &MacLinkUploader::tick)));
}

// Viewer, payload, failures

void MacLinkUploader::checkViewer(bool fromTheLoop, std::function<void()> done) {
    if (!cloudEnabled() || account_ != Account::available) return done();
    const auto now = services_.scheduler.monotonicNow();
    if (lastViewerCheck_ && now - *lastViewerCheck_ < viewerCheckSpacing) return done();
    lastViewerCheck_ = now;
    services_.cloud->fetchViewerUntil(macID_, [weak = QPointer(this), fromTheLoop, done = std::move(done)](
                                                  std::optional<TimePoint> until, const std::exception_ptr& failure) {
        if (!weak) return;
        weak->viewerFetched(fromTheLoop, until, failure);
        done();
    });
}

void MacLinkUploader::viewerFetched(bool fromTheLoop, std::optional<TimePoint> until,
                                    const std::exception_ptr& failure) {
    if (failure) {
        services_.log->error("viewer check failed: " + describe(failure));
        learnFrom(failure);
        return;
    }
    // Switched off while the answer was on its way: nothing may go live now.
    if (!cloudEnabled()) return;
    const TimePoint now = services_.scheduler.now();
    const bool wasLive = isLive();
    const std::optional<TimePoint> granted = until ? std::optional(liveUntilFor(*until, now)) : std::nullopt;
    const bool live = granted && *granted > now;
    liveUntil_ = live ? granted : std::nullopt;
    setViewerActive(live);
    if (!live) return stopLive();
    startLAN();
    // A phone that just began watching gets its first live upload now, not at the end of a period.
    if (!wasLive && !fromTheLoop) restartLoop();
}

TimePoint MacLinkUploader::liveUntilFor(TimePoint until, TimePoint now) {
    // Counted from the first read of that date, so a record left with a date
    // years ahead ends like any other; a renewal is a new date.
    if (!viewerGrant_ || viewerGrant_->first != until) viewerGrant_.emplace(until, std::min(until, now + longestWatch));
    return viewerGrant_->second;
}

void MacLinkUploader::makePayload(PayloadDone done) {
    const bool live = isLive();
    const auto now = services_.scheduler.monotonicNow();
    if (live && livePayloadCache_ && now - livePayloadCache_->first < livePayloadReuse)
        return done(livePayloadCache_->second);
    if (!sample_) return done(std::nullopt);
    sample_(live, [weak = QPointer(this), live, done = std::move(done)](MacSnapshot snapshot) {
        if (!weak) return;
        MacPayload payload{std::move(snapshot), {}};
        payload.history = weak->history_.payloadHistory(payload.snapshot.date);
        if (live) weak->livePayloadCache_.emplace(weak->services_.scheduler.monotonicNow(), payload);
        done(std::move(payload));
    });
}

void MacLinkUploader::report(const std::exception_ptr& error) {
    setLastError(MacLinkCloud::message(error));
    services_.log->error("link error: " + describe(error));
    learnFrom(error);
}

void MacLinkUploader::learnFrom(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CloudServiceError& e) {
        // The zone was deleted, and its subscription with it: the next tick
        // prepares both again, as for a new account.
        if (e.code() == CloudErrorCode::zoneNotFound) {
            zoneReady_ = false;
            subscriptionReady_ = false;
        }
        // Signed out or no longer a member since the last check: the next tick
        // asks, so the account shows what became of it.
        if (e.code() == CloudErrorCode::notAuthenticated || e.code() == CloudErrorCode::permissionFailure)
            accountInDoubt_ = true;
    } catch (...) {
    }
}

// The LAN while live

void MacLinkUploader::startLAN() {
    if (server_) return;
    const uint64_t generation = ++serverGeneration_;
    // Counts come on the server's thread; the server is gone before the uploader
    // is (the destructor resets it first), and Qt drops what was posted to a
    // destroyed receiver.
    server_ = services_.makeLANServer(macID_, lanKey_, [this, generation](int count) {
        QMetaObject::invokeMethod(
            this, [this, generation, count] { clientsChanged(generation, count); }, Qt::QueuedConnection);
    });
    server_->onEndpoints([this, generation](std::vector<std::string> endpoints) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, endpoints = std::move(endpoints)]() mutable {
                if (generation == serverGeneration_ && server_) setLanEndpoints(std::move(endpoints));
            },
            Qt::QueuedConnection);
    });
    server_->start();
}

void MacLinkUploader::clientsChanged(uint64_t server, int count) {
    if (server != serverGeneration_ || !server_) return;  // a stopped server's last word
    lanClients_ = count;
    if (count == 0) return lanTask_.cancel();
    if (!lanTask_.isRunning()) sendToLAN(lanTask_.begin());
}

void MacLinkUploader::sendToLAN(Run run) {
    if (lanClients_ == 0) return lanTask_.finish(run);
    makePayload([weak = QPointer(this), run](std::optional<MacPayload> payload) {
        if (!weak || !weak->lanTask_.isCurrent(run)) return;
        if (payload && weak->server_) {
            try {
                weak->server_->broadcast(payload->jsonData());
            } catch (...) {
                // A payload JSON cannot hold is skipped; the next pass builds another.
            }
        }
        weak->lanTask_.sleep(weak->services_.scheduler.schedule(lanPeriod, nanoseconds(0), [weak, run] {
            if (weak && weak->lanTask_.isCurrent(run)) weak->sendToLAN(run);
        }));
    });
}

void MacLinkUploader::stopLive() {
    liveUntil_.reset();
    setViewerActive(false);
    livePayloadCache_.reset();
    lanTask_.cancel();
    if (server_) server_->stop();
    server_.reset();
    lanClients_ = 0;
    setLanEndpoints({});
}

// Pushes

void MacLinkUploader::registerForPushIfEnabled() {
    if (cloudEnabled()) services_.push->registerForRemoteNotifications(pushHandlers_);
}

void MacLinkUploader::pushRegistered() {
    setPushFailed(false);
    pollTask_.cancel();
}

void MacLinkUploader::pushRegistrationFailed() {
    setPushFailed(true);
    if (cloudEnabled() && !pollTask_.isRunning()) sleepUntilNextPoll(pollTask_.begin());
}

void MacLinkUploader::pushReceived() {
    if (cloudEnabled()) checkViewer(false, [] {});
}

void MacLinkUploader::setPushHandlers(platform::RemoteNotifications::Handlers handlers) {
    pushHandlers_ = std::move(handlers);
}

void MacLinkUploader::sleepUntilNextPoll(Run run) {
    // The first look comes a period after the failure, not at once.
    pollTask_.sleep(services_.scheduler.schedule(pollPeriod, pollTolerance, [weak = QPointer(this), run] {
        if (weak && weak->pollTask_.isCurrent(run)) weak->poll(run);
    }));
}

void MacLinkUploader::poll(Run run) {
    checkViewer(false, [weak = QPointer(this), run] {
        if (weak && weak->pollTask_.isCurrent(run)) weak->sleepUntilNextPoll(run);
    });
}

// Observable state

void MacLinkUploader::setAccount(Account account) {
    if (change(account_, account)) emit accountChanged();
}

void MacLinkUploader::setLastUpload(std::optional<TimePoint> lastUpload) {
    if (change(lastUpload_, lastUpload)) emit lastUploadChanged();
}

void MacLinkUploader::setViewerActive(bool active) {
    if (change(viewerActive_, active)) emit viewerActiveChanged();
}

void MacLinkUploader::setLastError(std::optional<std::string> lastError) {
    if (change(lastError_, std::move(lastError))) emit lastErrorChanged();
}

void MacLinkUploader::setLanEndpoints(std::vector<std::string> endpoints) {
    if (change(lanEndpoints_, std::move(endpoints))) emit lanEndpointsChanged();
}

void MacLinkUploader::setPushFailed(bool failed) {
    if (change(pushFailed_, failed)) emit pushFailedChanged();
}

}  // namespace kelvora
