/*
 * Runs the uploader in virtual time on fakes of the cloud, push service, LAN servers and key
 * stores, and checks the calls it makes and the state it shows. The tests start it, cause
 * something (a setting, a push, a notification), let the scheduler run, then read what the fakes
 * recorded. A first tick asks checkAccount, createZone, saveSubscription, fetchViewerUntil and
 * saveStatus, in that order; once prepared, a tick needs at most the last two. Loops over cases
 * reuse the fixture, so a fake that must start empty is replaced before startLink() builds the
 * uploader on it.
 */
#include <functional>
#include <regex>
#include <utility>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "link/kelvora_app_delegate.h"
#include "link/mac_link_uploader.h"
#include "link/wire/mac_payload.h"
#include "store/alert_message.h"
#include "store/app_settings.h"
#include "support/fake_link_uploader.h"
#include "support/simulated_link.h"
#include "support/store_settings.h"
#include "support/virtual_scheduler.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;

// An uploader on fakes, in virtual time.
class MacLinkUploaderTest : public ::testing::Test {
protected:
    // Declared before the link, which is built on it, and so destroyed after it.
    testing::VirtualScheduler scheduler;
    testing::SimulatedLink link{scheduler};
    testing::StoreSettingsBackend backend;
};

// The texts used throughout: オフ is off, 準備中 is preparing and 送信できています is sending works.
TEST_F(MacLinkUploaderTest, StatusTextFollowsTheAttachedSettings) {
    auto uploader = link.uploader();
    EXPECT_EQ(uploader->statusText(), "オフ");  // nothing attached yet
    {
        auto settings = testing::makeSettings(backend);
        // An empty sampling function will do, as start() is not called and no tick asks for a
        // sample.
        uploader->configure(*settings, {});
        EXPECT_EQ(uploader->statusText(), "準備中");
        settings->setLinkEnabled(false);
        EXPECT_EQ(uploader->statusText(), "オフ");
        settings->setLinkEnabled(true);
    }
    // The settings went with their store: the uploader reads them as absent.
    EXPECT_EQ(uploader->statusText(), "オフ");
    EXPECT_EQ(uploader->account(), MacLinkUploader::Account::unknown);
    EXPECT_FALSE(uploader->lastUpload());
    EXPECT_FALSE(uploader->viewerActive());
    EXPECT_FALSE(uploader->lastError());
}

TEST_F(MacLinkUploaderTest, WithTheLinkOffNothingReachesTheCloudOrThePushService) {
    backend.preferences->setBoolean("linkEnabled", false);
    auto settings = testing::makeSettings(backend);
    auto uploader = link.uploader();
    uploader->configure(*settings, {});
    uploader->start();
    // Recording is allowed while the link is off; it must fill the history without causing a call.
    uploader->record(MacSnapshot{});
    scheduler.advance(30min);
    EXPECT_EQ(link.cloud->totalCalls(), 0);
    EXPECT_EQ(link.push->registrations, 0);
    EXPECT_TRUE(link.log->lines.empty());
    EXPECT_EQ(uploader->statusText(), "オフ");
}

// Each link.uploader() is a new uploader on the same preferences, so it stands for another run of
// the program.
TEST_F(MacLinkUploaderTest, TheMacIDIsMadeOnceAndKeptInThePreferences) {
    const std::string made = link.uploader()->macID();
    EXPECT_TRUE(std::regex_match(made, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << made;
    EXPECT_EQ(link.preferences->string("macLinkID"), made);

    EXPECT_EQ(link.uploader()->macID(), made);  // a later run reads it back
    // Still one write after two uploaders: the second found the stored ID and did not write it
    // back.
    EXPECT_EQ(link.preferences->writes["macLinkID"], 1);

    link.preferences->setString("macLinkID", "made by an earlier version");  // any stored text is kept as it is
    EXPECT_EQ(link.uploader()->macID(), "made by an earlier version");
}

// The uploader with the link switched on, started as the store starts it, on
// a provider that answers on the next turn of the scheduler with a snapshot
// dated now. Pushes reach it as the application's delegate hands them over.
class StartedLinkTest : public MacLinkUploaderTest {
protected:
    StartedLinkTest() {
        // No test here runs Qt's event loop, so what is posted to it is delivered by this hook of
        // the scheduler.
        scheduler.settle = [] { QCoreApplication::processEvents(); };
    }

    // The preference is written before the settings are made, so that they start with it. Cases
    // call this again without tearing anything down: the old settings go first, while the old
    // uploader still lives, which works because an uploader takes settings that are gone as
    // absent. With a cloud that answers without latency, the whole first tick is over when this
    // returns.
    void startLink(bool enabled = true) {
        backend.preferences->setBoolean("linkEnabled", enabled);
        settings = testing::makeSettings(backend);
        uploader = link.uploader();
        delegate = std::make_unique<KelvoraAppDelegate>(*uploader);
        uploader->configure(*settings, [this](bool live, std::function<void(MacSnapshot)> done) {
            // Counted when the sample is asked for, not when it is answered.
            ++samples;
            liveSamples += live ? 1 : 0;
            scheduler.schedule(0s, 0s, [this, live, done = std::move(done)]() mutable {
                // Looked up when the answer is due, so a test can set provideSample after
                // startLink() and change the samples that follow.
                if (provideSample) return provideSample(live, std::move(done));
                done(snapshotNow());
            });
        });
        uploader->start();
        delegate->applicationDidFinishLaunching();
        scheduler.runDue();
    }

    // Apart from the date, two snapshots are the same.
    MacSnapshot snapshotNow() {
        MacSnapshot snapshot;
        snapshot.date = scheduler.now();
        snapshot.model = "Test Model";
        snapshot.cpuUsage = 0.25;
        return snapshot;
    }

    // As the settings window does: the uploader follows by itself.
    void setLinkEnabled(bool enabled) {
        settings->setLinkEnabled(enabled);
        scheduler.runDue();
    }
    // As the user editing the preferences file, or another process, does.
    void storeOutside(const std::map<std::string, std::optional<testing::InMemoryPreferences::Value>>& changes) {
        // Goes past the settings object, so the uploader learns of it just through the settings
        // noticing. All the changes arrive as one edit.
        backend.preferences->changeOutside(changes);
        scheduler.runDue();
    }

    // The phone's viewer record says it watches until from now on.
    void watchFor(std::chrono::seconds period) { link.cloud->viewerUntil = scheduler.now() + period; }

    // The LAN server tells of its admitted clients, from its own thread as far as the uploader knows.
    void lanClients(int count) {
        // A failed ASSERT leaves this helper but not the test that called it; a caller that cannot
        // go on without a server wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(link.lanServers.live(), nullptr);
        link.lanServers.live()->onClientCount(count);
        scheduler.runDue();
    }

    // An operation that was not called counts as 0.
    int calls(const std::string& operation) { return link.cloud->calls[operation]; }

    // Members are destroyed from the last to the first: the delegate goes before the uploader it
    // refers to, and the uploader before its settings.
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<MacLinkUploader> uploader;
    std::unique_ptr<KelvoraAppDelegate> delegate;
    int samples = 0;
    int liveSamples = 0;
    // What the sampling function hands back, where a test says; else snapshotNow().
    std::function<void(bool live, std::function<void(MacSnapshot)> done)> provideSample;
};

TEST_F(StartedLinkTest, WhileTheLinkIsOffTheHistoryStillFillsAndSwitchingOnSendsIt) {
    startLink(false);
    for (int minute = 0; minute < 3; ++minute) {
        uploader->record(snapshotNow());
        scheduler.advance(1min);
    }
    EXPECT_EQ(link.cloud->totalCalls(), 0);
    EXPECT_EQ(link.push->registrations, 0);

    setLinkEnabled(true);
    EXPECT_EQ(link.push->registrations, 1);
    ASSERT_EQ(link.cloud->saved.size(), 1u);
    // The three records of minutes 0, 1 and 2. The sample that switching on takes at minute 3 is
    // the payload's snapshot and does not count in the history.
    EXPECT_EQ(MacPayload::fromJsonData(link.cloud->saved[0].payload).history.size(), 3u);
}

TEST_F(StartedLinkTest, WithoutTheCloudNothingIsSentButSwitchingOffStillDeletesTheRecord) {
    link.cloud->available = false;
    startLink();
    scheduler.advance(30min);
    EXPECT_EQ(link.cloud->totalCalls(), 0);
    EXPECT_EQ(link.push->registrations, 0);
    EXPECT_EQ(uploader->statusText(), "準備中");

    // The deletion is asked for even though the cloud says it is not available.
    setLinkEnabled(false);
    EXPECT_EQ(link.cloud->deleted, std::vector<std::string>{uploader->macID()});
}

TEST_F(StartedLinkTest, WithoutTheCloudOnlySwitchingOffReachesIt) {
    struct Case {
        const char* name;
        bool startOn;
        std::function<void(AppSettings&)> change;
        std::vector<std::string> calls;
        int unregistrations;
        std::string status;
    };
    // The calls are compared in full and in order, so an empty list means the cloud was not
    // touched at all, not even for the account check.
    const Case cases[] = {
        {"switched on", false, [](AppSettings& s) { s.setLinkEnabled(true); }, {}, 0, "準備中"},
        {"interval changed while on", true, [](AppSettings& s) { s.setLinkIntervalMinutes(15); }, {}, 0, "準備中"},
        {"switched off",
         true,
         [](AppSettings& s) { s.setLinkEnabled(false); },
         {"deleteRecord", "closeConnections"},
         1,
         "オフ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes per case, so that the call order and the registration counts start from
        // nothing.
        link.cloud = std::make_shared<testing::FakeCloud>(scheduler);
        link.cloud->available = false;
        link.push = std::make_shared<testing::FakeRemoteNotifications>();
        startLink(c.startOn);
        c.change(*settings);
        // Long enough for several ticks at either interval used here, so a loop that had started
        // would show.
        scheduler.advance(30min);
        EXPECT_EQ(link.cloud->order, c.calls);
        EXPECT_EQ(link.push->registrations, 0);
        EXPECT_EQ(link.push->unregistrations, c.unregistrations);
        EXPECT_EQ(uploader->statusText(), c.status);
    }
}

TEST_F(StartedLinkTest, ACloudGoneAfterAnUploadKeepsWhatWasSentWhileTheLinkStaysOn) {
    startLink();
    const auto uploaded = uploader->lastUpload();
    ASSERT_TRUE(uploaded);
    link.cloud->available = false;
    // Forgets the first tick's calls, so what is left is what the unavailable cloud was asked.
    link.cloud->order.clear();
    // A shorter interval would normally upload at once and then every minute. Here neither
    // happens, and since the link is still on, nothing is deleted or unregistered either.
    settings->setLinkIntervalMinutes(1);
    scheduler.advance(10min);
    EXPECT_TRUE(link.cloud->order.empty());
    EXPECT_EQ(link.push->unregistrations, 0);
    EXPECT_EQ(uploader->lastUpload(), uploaded);
}

TEST_F(StartedLinkTest, TheFirstTickPreparesTheCloudChecksTheViewerAndUploads) {
    // Five calls of 100 ms each: when startLink() returns the account check is still unanswered,
    // and the upload is done at 0.5 s.
    link.cloud->latency = 100ms;
    startLink();
    EXPECT_EQ(uploader->statusText(), "準備中");
    scheduler.advance(1s);
    EXPECT_EQ(link.cloud->order, (std::vector<std::string>{"checkAccount", "createZone", "saveSubscription",
                                                           "fetchViewerUntil", "saveStatus"}));
    EXPECT_EQ(uploader->account(), MacLinkUploader::Account::available);
    EXPECT_EQ(uploader->statusText(), "送信できています");
    EXPECT_FALSE(uploader->viewerActive());
    EXPECT_EQ(liveSamples, 0);

    ASSERT_EQ(link.cloud->saved.size(), 1u);
    const MacLinkCloud::Status& status = link.cloud->saved[0];
    EXPECT_EQ(status.macID, uploader->macID());
    EXPECT_EQ(status.intervalSeconds, 300);
    EXPECT_EQ(status.name, "Test Computer");
    EXPECT_EQ(status.model, "Test Model");
    // The key sent to the phone is the one made and stored on this first run; a LAN server is
    // later given the same one.
    EXPECT_EQ(status.lanKey, link.credentials->items.at("macLinkLanKey"));
    EXPECT_EQ(status.updatedAt, uploader->lastUpload());
    EXPECT_EQ(MacPayload::fromJsonData(status.payload).snapshot.cpuUsage, 0.25);

    // Once ready, a tick only looks at the viewer and uploads, one interval later.
    link.cloud->order.clear();
    // The interval counts from the end of a tick. The first ended at 0.5 s, so the next comes at
    // 300.5 s: after the 300 s reached here, before the 301 s reached below.
    scheduler.advance(299s);
    EXPECT_TRUE(link.cloud->order.empty());
    scheduler.advance(1s);
    EXPECT_EQ(link.cloud->order, (std::vector<std::string>{"fetchViewerUntil", "saveStatus"}));
}

// A new alert does not wait for the interval; alerts that only end or stay
// go with the next upload.
TEST_F(StartedLinkTest, ANewAlertUploadsAtOnceAndTheRecordCarriesTheActiveOnes) {
    startLink();
    scheduler.advance(1s);
    ASSERT_EQ(link.cloud->saved.size(), 1u);
    EXPECT_EQ(link.cloud->saved[0].alerts, "[]");

    scheduler.advance(60s);
    const Alert hot{AlertRule::cpuTemperature, 97, 90, scheduler.now()};
    // The second argument says whether one of the alerts is new. That, not the list, is what
    // brings the upload forward.
    uploader->recordAlerts({hot}, true);
    scheduler.advance(1s);
    ASSERT_EQ(link.cloud->saved.size(), 2u);
    EXPECT_EQ(link.cloud->saved[1].alerts, alertsJSON({hot}));

    uploader->recordAlerts({}, false);
    scheduler.advance(200s);
    EXPECT_EQ(link.cloud->saved.size(), 2u) << "an alert that ended waits for the interval";
    // From 262 s to 362 s. Whether the interval runs from the first upload at 0 s or from the
    // alert's at 61 s, it ends once in this stretch, so one save is due.
    scheduler.advance(100s);
    ASSERT_EQ(link.cloud->saved.size(), 3u);
    EXPECT_EQ(link.cloud->saved[2].alerts, "[]");
}

// The store watches the link's own samples too: an alert that one of them
// fires goes with that very upload, not with a second one.
TEST_F(StartedLinkTest, AnAlertFiredByTheTicksOwnSampleGoesWithItsUpload) {
    startLink();
    scheduler.advance(1s);
    ASSERT_EQ(link.cloud->saved.size(), 1u);
    const Alert low{AlertRule::battery, 5, 10, scheduler.now()};
    bool first = true;  // as the store's: only the first low sample fires
    // Calls back into the uploader in the middle of its own tick, before the sample is handed
    // over. It holds locals of this test by reference, so the scheduler must not run once the test
    // body has ended.
    provideSample = [&](bool, const std::function<void(MacSnapshot)>& done) {
        uploader->recordAlerts({low}, std::exchange(first, false));
        done(snapshotNow());
    };
    const int samplesBefore = samples;
    scheduler.advance(300s);
    ASSERT_EQ(link.cloud->saved.size(), 2u);
    EXPECT_EQ(link.cloud->saved[1].alerts, alertsJSON({low}));
    // Time for a second upload to show, had the alert asked for one of its own. The sample count
    // below rules out an extra sample too.
    scheduler.advance(10s);
    EXPECT_EQ(link.cloud->saved.size(), 2u);
    EXPECT_EQ(samples, samplesBefore + 1);
}

TEST_F(StartedLinkTest, WithTheLinkOffANewAlertSendsNothing) {
    startLink(false);
    uploader->recordAlerts({{AlertRule::battery, 5, 10, scheduler.now()}}, true);
    scheduler.advance(10s);
    EXPECT_TRUE(link.cloud->saved.empty());
}

// The interval keeps running while the account cannot be used: 15 minutes hold ticks at 0, 5, 10
// and 15, which makes four checks and four log lines. The last case is a service error, not an
// answer about the account, so the account stays unknown and the error's own text is shown.
TEST_F(StartedLinkTest, AnAccountThatCannotBeUsedIsAskedAgainEveryTickAndNothingElseIsTried) {
    struct Case {
        std::exception_ptr failure;
        MacLinkUploader::Account account;
        std::string status;
    };
    using Code = MacLinkCloudError::Code;
    const Case cases[] = {
        {std::make_exception_ptr(MacLinkCloudError(Code::notSignedIn)), MacLinkUploader::Account::signedOut,
         "iCloud にサインインしていません"},
        {std::make_exception_ptr(MacLinkCloudError(Code::restricted)), MacLinkUploader::Account::restricted,
         "iCloud の利用が制限されています"},
        {std::make_exception_ptr(MacLinkCloudError(Code::unavailable)), MacLinkUploader::Account::unavailable,
         "iCloud を利用できません"},
        {std::make_exception_ptr(CloudServiceError(4, "network down")), MacLinkUploader::Account::unknown,
         "ネットワークにつながっていません。あとでもう一度お試しください"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        link.cloud = std::make_shared<testing::FakeCloud>(scheduler);
        link.cloud->failures["checkAccount"] = c.failure;
        startLink();
        scheduler.advance(15min);
        EXPECT_EQ(link.cloud->order, std::vector<std::string>(4, "checkAccount"));
        EXPECT_EQ(uploader->account(), c.account);
        EXPECT_EQ(uploader->statusText(), c.status);
        EXPECT_EQ(link.log->lines.size(), 4u);
        // The log is shared by all the cases, unlike the cloud, so it is emptied for the next
        // count.
        link.log->lines.clear();
    }
}

TEST_F(StartedLinkTest, SignedOutShowsSoEvenWithAnOlderUploadErrorStored) {
    link.cloud->failures["saveStatus"] = std::make_exception_ptr(CloudServiceError(25, "quota"));
    startLink();
    // The first tick got past the account check and failed at the save, so an upload error is
    // stored from here on. The status must prefer the account's state to it.
    ASSERT_EQ(uploader->lastError(), "iCloud の空き容量が足りません");

    link.cloud->failures["checkAccount"] =
        std::make_exception_ptr(MacLinkCloudError(MacLinkCloudError::Code::notSignedIn));
    // Has the account checked at once instead of at some later tick.
    link.accountChanged->post();
    scheduler.runDue();
    EXPECT_EQ(uploader->account(), MacLinkUploader::Account::signedOut);
    EXPECT_EQ(uploader->statusText(), "iCloud にサインインしていません");
}

TEST_F(StartedLinkTest, AZoneFoundMissingIsPreparedAgainAtTheNextTick) {
    // Deleted after the first tick saved it, or between saving it and the subscription.
    for (const char* operation : {"saveStatus", "saveSubscription"}) {
        SCOPED_TRACE(operation);
        link.cloud = std::make_shared<testing::FakeCloud>(scheduler);
        link.cloud->failures[operation] = std::make_exception_ptr(CloudServiceError(26, "no zone MacLink"));
        startLink();
        link.cloud->failures.clear();
        // From here on the calls are the next tick's alone.
        link.cloud->order.clear();
        scheduler.advance(5min);
        // No checkAccount: a missing zone casts no doubt on the account, so preparing starts at
        // the zone.
        EXPECT_EQ(link.cloud->order,
                  (std::vector<std::string>{"createZone", "saveSubscription", "fetchViewerUntil", "saveStatus"}));
        EXPECT_EQ(uploader->statusText(), "送信できています");
    }
}

// Three ticks per case. At 5 minutes the operation is refused, at 10 the account is checked and
// found unusable, at 15 everything works again.
TEST_F(StartedLinkTest, AFailureThatMayMeanTheAccountChangedHasTheNextTickCheckIt) {
    struct Case {
        const char* operation;
        int code;
        MacLinkCloudError::Code accountError;
        MacLinkUploader::Account account;
        std::string status;
    };
    using Code = MacLinkCloudError::Code;
    const Case cases[] = {
        {"saveStatus", 10, Code::restricted, MacLinkUploader::Account::restricted, "iCloud の利用が制限されています"},
        {"fetchViewerUntil", 10, Code::restricted, MacLinkUploader::Account::restricted,
         "iCloud の利用が制限されています"},
        {"saveStatus", 9, Code::notSignedIn, MacLinkUploader::Account::signedOut, "iCloud にサインインしていません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.code));
        link.cloud = std::make_shared<testing::FakeCloud>(scheduler);
        startLink();
        link.cloud->failures[c.operation] = std::make_exception_ptr(CloudServiceError(c.code, "refused"));
        // Set already, but the coming tick does not meet it: the account was found usable at the
        // start and is not asked about again until something is refused.
        link.cloud->failures["checkAccount"] = std::make_exception_ptr(MacLinkCloudError(c.accountError));
        scheduler.advance(5min);
        EXPECT_EQ(uploader->account(), MacLinkUploader::Account::available);  // the failure alone says nothing
        link.cloud->order.clear();
        scheduler.advance(5min);
        // The failed check ends the tick, so neither the viewer nor the save is tried.
        EXPECT_EQ(link.cloud->order, std::vector<std::string>{"checkAccount"});
        EXPECT_EQ(uploader->account(), c.account);
        EXPECT_EQ(uploader->statusText(), c.status);

        // Usable again: the next tick uploads.
        link.cloud->failures.clear();
        scheduler.advance(5min);
        EXPECT_EQ(uploader->statusText(), "送信できています");
    }
}

TEST_F(StartedLinkTest, AFailingSubscriptionIsLoggedOncePerTickAndDoesNotStopTheUpload) {
    link.cloud->failures["saveSubscription"] = std::make_exception_ptr(CloudServiceError(4, "no route"));
    startLink();
    // Ticks at 0, 5 and 10 minutes: three failed subscriptions, three log lines and three uploads.
    scheduler.advance(10min);
    EXPECT_EQ(calls("saveStatus"), 3);
    EXPECT_EQ(link.log->lines, std::vector<std::string>(3, "subscription failed: no route"));
    EXPECT_EQ(uploader->statusText(), "送信できています");

    link.cloud->failures.clear();
    // Ticks at 15 and 20 minutes. The first makes the fourth and last subscription call, and both
    // upload.
    scheduler.advance(10min);
    EXPECT_EQ(calls("saveSubscription"), 4);  // saved at the next tick, then never again
    EXPECT_EQ(calls("saveStatus"), 5);
}

TEST_F(StartedLinkTest, AnUploadRefusedForQuotaShowsItUntilTheNextSuccess) {
    link.cloud->failures["saveStatus"] = std::make_exception_ptr(CloudServiceError(25, "quota exceeded"));
    startLink();
    EXPECT_EQ(uploader->statusText(), "iCloud の空き容量が足りません");
    // A full quota says nothing against the account, which stays available while the status shows
    // the error.
    EXPECT_EQ(uploader->account(), MacLinkUploader::Account::available);
    EXPECT_FALSE(uploader->lastUpload());
    EXPECT_EQ(link.log->lines, std::vector<std::string>{"link error: quota exceeded"});

    link.cloud->failures.clear();
    scheduler.advance(5min);
    EXPECT_EQ(uploader->statusText(), "送信できています");
    EXPECT_FALSE(uploader->lastError());
}

TEST_F(StartedLinkTest, PushesFetchTheViewerAtMostOnceEveryTwoSeconds) {
    startLink();
    ASSERT_EQ(calls("fetchViewerUntil"), 1);  // the first tick's
    struct Step {
        std::chrono::milliseconds after;
        int fetches;
    };
    // The pushes come at 1, 5, 5.5 and 7.1 s. The one at 1 s is dropped, not put off, or the count
    // at 5 s would be 3. The spacing runs from the last fetch, not from the last push: 7.1 s is
    // 2.1 s after the fetch at 5 s, though 1.6 s after a dropped push.
    const Step steps[] = {
        {1000ms, 1},  // a second after the tick's check: nothing new
        {4000ms, 2},
        {500ms, 2},  // two pushes half a second apart: one fetch
        {1600ms, 3},
    };
    for (const Step& step : steps) {
        scheduler.advance(step.after);
        link.push->push();
        scheduler.runDue();
        EXPECT_EQ(calls("fetchViewerUntil"), step.fetches) << "at " << (scheduler.now().time_since_epoch().count());
    }
}

TEST_F(StartedLinkTest, AViewerFoundByAPushMakesTheLinkLiveUntilItsTimeRunsOut) {
    startLink();
    // With pushes known to work, live ticks leave the viewer alone, which the fetch counts below
    // depend on.
    link.push->succeed();
    scheduler.advance(20s);
    const int uploadsBefore = calls("saveStatus");

    // It is 20 s, so "until" is 50 s. Uploads follow at 20, 30, 40 and 50 s, and the one at 50 s
    // is the last before the normal interval returns.
    watchFor(30s);
    link.push->push();
    scheduler.runDue();
    EXPECT_TRUE(uploader->viewerActive());
    EXPECT_EQ(calls("saveStatus"), uploadsBefore + 1);  // at once
    EXPECT_EQ(liveSamples, 1);
    ASSERT_NE(link.lanServers.live(), nullptr);
    EXPECT_TRUE(link.lanServers.live()->started);
    EXPECT_EQ(link.lanServers.made[0].macID, uploader->macID());
    EXPECT_EQ(link.lanServers.made[0].key, link.credentials->items.at("macLinkLanKey"));

    // Every 10 s while live; with pushes working, live ticks do not look at the viewer.
    scheduler.advance(20s);
    EXPECT_EQ(calls("saveStatus"), uploadsBefore + 3);
    // The first tick's fetch and the push's. The upload that the push caused did not fetch a
    // second time.
    EXPECT_EQ(calls("fetchViewerUntil"), 2);
    EXPECT_TRUE(uploader->viewerActive());

    // The first tick at or after "until" looks, finds it past and leaves live.
    scheduler.advance(10s);
    EXPECT_EQ(calls("fetchViewerUntil"), 3);
    EXPECT_EQ(calls("saveStatus"), uploadsBefore + 4);
    EXPECT_FALSE(uploader->viewerActive());
    EXPECT_EQ(link.lanServers.live(), nullptr);
    EXPECT_TRUE(link.lanServers.made[0].server->stopped);

    // From 50 s to 349 s nothing goes out; the next upload comes at 350 s, five minutes after the
    // last live tick.
    scheduler.advance(299s);
    EXPECT_EQ(calls("saveStatus"), uploadsBefore + 4);
    scheduler.advance(1s);
    EXPECT_EQ(calls("saveStatus"), uploadsBefore + 5);
}

// The end of live must not depend on a tick getting as far as the viewer check or the upload, or a
// LAN server would keep running for as long as the cloud stays out of reach.
TEST_F(StartedLinkTest, LiveEndsWhenUntilPassesAlsoWhileTheCloudCannotBePrepared) {
    struct Case {
        const char* name;
        std::exception_ptr uploadFailure;  // what makes the next tick prepare the cloud again
        const char* operation;
        std::exception_ptr failure;  // how preparing it then fails, tick after tick
    };
    using Code = MacLinkCloudError::Code;
    const Case cases[] = {
        {"signed out", std::make_exception_ptr(CloudServiceError(9, "not authenticated")), "checkAccount",
         std::make_exception_ptr(MacLinkCloudError(Code::notSignedIn))},
        {"restricted", std::make_exception_ptr(CloudServiceError(10, "permission denied")), "checkAccount",
         std::make_exception_ptr(MacLinkCloudError(Code::restricted))},
        {"no zone", std::make_exception_ptr(CloudServiceError(26, "zone not found")), "createZone",
         std::make_exception_ptr(CloudServiceError(4, "no route"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.cloud = std::make_shared<testing::FakeCloud>(scheduler);
        // Set before the start, so the first tick already finds the viewer and the link is live
        // from the beginning.
        watchFor(30s);
        startLink();
        link.push->succeed();
        ASSERT_TRUE(uploader->viewerActive());

        // The next live upload fails; from then on every tick ends before its upload.
        link.cloud->failures["saveStatus"] = c.uploadFailure;
        link.cloud->failures[c.operation] = c.failure;
        // The save at 10 s fails and the preparing at 20 s fails. At 29 s the viewer still counts
        // as watching; the tick at 30 s ends that although its preparing fails as well.
        scheduler.advance(29s);
        EXPECT_TRUE(uploader->viewerActive());
        scheduler.advance(1s);
        EXPECT_FALSE(uploader->viewerActive());
        EXPECT_EQ(link.lanServers.live(), nullptr);
        // The last server made, not the first: the list of servers keeps growing from case to
        // case.
        EXPECT_TRUE(link.lanServers.made.back().server->stopped);
        // Back to the interval: the next try comes 5 minutes later.
        const int tries = calls(c.operation);
        scheduler.advance(299s);
        EXPECT_EQ(calls(c.operation), tries);
        scheduler.advance(1s);
        EXPECT_EQ(calls(c.operation), tries + 1);
    }
}

TEST_F(StartedLinkTest, AnUntilFarAheadKeepsTheLinkLiveForFifteenMinutesAtMost) {
    // The epoch's year, 1970, and 230 more.
    link.cloud->viewerUntil = TimePoint{} + std::chrono::years(230);  // in the year 2200
    startLink();
    link.push->succeed();
    ASSERT_TRUE(uploader->viewerActive());
    scheduler.advance(899s);
    EXPECT_TRUE(uploader->viewerActive());
    // Live uploads at 0, 10 and so on up to 890 s.
    EXPECT_EQ(calls("saveStatus"), 90);

    // The tick at 15 minutes looks again, finds the same date and leaves live.
    scheduler.advance(1s);
    EXPECT_FALSE(uploader->viewerActive());
    EXPECT_EQ(link.lanServers.live(), nullptr);
    scheduler.advance(1h);
    EXPECT_FALSE(uploader->viewerActive());
    // The 91st save is the one at 900 s that left live. The hour after it holds 12 ticks of five
    // minutes, and none of them goes live again on a date that has had its 15 minutes.
    EXPECT_EQ(calls("saveStatus"), 91 + 12);

    // A phone that renews writes a new date: 15 minutes more from when it is read.
    scheduler.advance(2s);
    // One second more is enough to make it another date; how far ahead it lies does not matter.
    link.cloud->viewerUntil = *link.cloud->viewerUntil + 1s;
    link.push->push();
    scheduler.runDue();
    EXPECT_TRUE(uploader->viewerActive());
    scheduler.advance(15min);
    EXPECT_FALSE(uploader->viewerActive());
}

// The date set back an hour (by hand or by a time server) moves no spacing:
// both are measured on the clock sleeps run on.
TEST_F(StartedLinkTest, SettingTheDateBackDoesNotHoldUpViewerChecks) {
    startLink();
    ASSERT_EQ(calls("fetchViewerUntil"), 1);
    // Were the spacing taken from dates, the last check would now lie an hour ahead and hold up
    // every check until then.
    scheduler.moveDate(-1h);
    // Exactly two seconds after the last fetch is late enough.
    scheduler.advance(2s);
    link.push->push();
    scheduler.runDue();
    EXPECT_EQ(calls("fetchViewerUntil"), 2);

    link.push->fail();
    scheduler.advance(60s);
    EXPECT_EQ(calls("fetchViewerUntil"), 3);  // the poll
    link.push->succeed();
    // 2 + 60 + 238 is 300 s. Pushes work again, so the poll has stopped and the one new fetch is
    // the tick's.
    scheduler.advance(238s);
    EXPECT_EQ(calls("fetchViewerUntil"), 4);  // the tick at 300 s
}

TEST_F(StartedLinkTest, SettingTheDateBackDoesNotFreezeTheLANPayload) {
    watchFor(5min);
    startLink();
    scheduler.advance(1s);
    lanClients(1);
    testing::FakeLANServer& server = *link.lanServers.live();
    // Were a payload's age taken from its date, it would now be negative, and the first payload
    // would pass as fresh for an hour.
    scheduler.moveDate(-1h);
    scheduler.advance(4s);  // at 3 s a new payload, dated an hour back, at 5 s the same again
    ASSERT_EQ(server.broadcasts.size(), 3u);
    // Sent at 5 s but built at 3 s, hence two seconds behind the clock, on the date as it was set
    // back.
    EXPECT_EQ(MacPayload::fromJsonData(server.broadcasts[1]).snapshot.date, scheduler.now() - 2s);
    EXPECT_EQ(server.broadcasts[2], server.broadcasts[1]);
}

// Thirty seconds live hold ticks at 0, 10, 20 and 30 s. When pushes failed, each of the four looks
// at the viewer; the one-minute poll does not come due in that time.
TEST_F(StartedLinkTest, LiveTicksLookAtTheViewerOnlyWhenPushesFailed) {
    for (const bool pushFailed : {false, true}) {
        SCOPED_TRACE(pushFailed ? "pushes failed" : "pushes work");
        link.cloud = std::make_shared<testing::FakeCloud>(scheduler);
        watchFor(5min);
        startLink();
        if (pushFailed)
            link.push->fail();
        else
            link.push->succeed();
        EXPECT_EQ(uploader->pushFailed(), pushFailed);
        ASSERT_TRUE(uploader->viewerActive());
        scheduler.advance(30s);
        EXPECT_EQ(calls("saveStatus"), 4);
        EXPECT_EQ(calls("fetchViewerUntil"), pushFailed ? 4 : 1);
    }
}

TEST_F(StartedLinkTest, LANClientsGetAPayloadAtOnceThenEveryTwoSecondsUntilTheLastLeaves) {
    watchFor(5min);
    startLink();
    ASSERT_TRUE(uploader->viewerActive());
    scheduler.advance(1s);
    lanClients(1);
    testing::FakeLANServer& server = *link.lanServers.live();
    ASSERT_EQ(server.broadcasts.size(), 1u);
    // Byte for byte what the cloud was sent: both ways out share the last payload built.
    EXPECT_EQ(server.broadcasts[0], link.cloud->saved[0].payload);  // built a second ago: still fresh

    scheduler.advance(4s);  // at 3 s a new payload, at 5 s the same again
    // A payload 2 s old is sent again and one 3 s old is built anew. The one from 0 s is replaced
    // at 3 s, and that one is repeated at 5 s.
    ASSERT_EQ(server.broadcasts.size(), 3u);
    EXPECT_NE(server.broadcasts[1], server.broadcasts[0]);
    EXPECT_EQ(server.broadcasts[2], server.broadcasts[1]);

    lanClients(2);
    // At 7 s one broadcast is due from the loop already running. A second loop, or a greeting for
    // the second client, would make it more than four in all.
    scheduler.advance(2s);
    EXPECT_EQ(server.broadcasts.size(), 4u);  // another client does not start a second loop

    lanClients(0);
    scheduler.advance(1min);
    EXPECT_EQ(server.broadcasts.size(), 4u);
    // Being live hangs on the viewer's date, not on LAN clients, so the server stays up for the
    // next one.
    EXPECT_TRUE(uploader->viewerActive());
}

TEST_F(StartedLinkTest, ALateCountFromAStoppedServerDoesNotReachTheNextOne) {
    // "Until" falls between the live ticks at 10 s and 20 s, so the later of them ends live.
    watchFor(15s);
    startLink();
    scheduler.advance(1s);
    lanClients(1);
    testing::FakeLANServer& first = *link.lanServers.live();
    scheduler.advance(20s);  // live ended at 20 s
    ASSERT_FALSE(uploader->viewerActive());
    ASSERT_TRUE(first.stopped);

    // Now 23 s, three seconds after the tick that last looked at the viewer, so the push below is
    // not dropped.
    scheduler.advance(2s);
    watchFor(1min);
    link.push->push();
    scheduler.runDue();
    ASSERT_NO_FATAL_FAILURE(lanClients(1));
    testing::FakeLANServer& second = *link.lanServers.live();
    first.onClientCount(0);  // the old server's last word arrives late
    scheduler.advance(4s);
    // Sent at 23, 25 and 27 s. Had the old server's zero counted for the new one, the loop would
    // have ended after the first.
    EXPECT_EQ(second.broadcasts.size(), 3u);
}

// The settings window shows where the LAN server listens only while it does,
// and never what a server already stopped says late.
TEST_F(StartedLinkTest, TheLANEndpointsFollowTheListeningServer) {
    watchFor(15s);
    startLink();
    scheduler.advance(1s);
    testing::FakeLANServer& first = *link.lanServers.live();
    // The uploader has set its callback on the server by the time it is live, so the test can call
    // it as the server would.
    ASSERT_TRUE(first.onEndpointsChanged);
    first.onEndpointsChanged({"192.0.2.7:50123"});
    scheduler.runDue();
    EXPECT_EQ(uploader->lanEndpoints(), std::vector<std::string>{"192.0.2.7:50123"});

    scheduler.advance(20s);  // live ended at 15 s
    ASSERT_TRUE(first.stopped);
    // The list is emptied along with the server, without the server having to say so.
    EXPECT_TRUE(uploader->lanEndpoints().empty());
    first.onEndpointsChanged({"192.0.2.7:50123"});  // late, from the stopped server
    scheduler.runDue();
    EXPECT_TRUE(uploader->lanEndpoints().empty());
}

TEST_F(StartedLinkTest, SwitchingOffStopsEverythingAndSwitchingOnUploadsAtOnce) {
    watchFor(5min);
    startLink();
    // Makes the viewer poll run, so that with the upload loop and the LAN loop there are three to
    // stop.
    link.push->fail();
    lanClients(1);
    ASSERT_TRUE(uploader->lastUpload());

    setLinkEnabled(false);
    EXPECT_EQ(link.cloud->deleted, std::vector<std::string>{uploader->macID()});
    // The record this time spoke of has just been deleted.
    EXPECT_FALSE(uploader->lastUpload());
    EXPECT_FALSE(uploader->viewerActive());
    EXPECT_TRUE(link.lanServers.made[0].server->stopped);
    EXPECT_EQ(link.lanServers.live(), nullptr);
    EXPECT_EQ(link.push->unregistrations, 1);
    EXPECT_TRUE(uploader->pushFailed());  // left as it was
    EXPECT_EQ(uploader->statusText(), "オフ");

    const int callsWhenOff = link.cloud->totalCalls();
    const size_t broadcastsWhenOff = link.lanServers.made[0].server->broadcasts.size();
    // An hour would hold 12 ticks and 60 polls if either were still running.
    scheduler.advance(1h);
    EXPECT_EQ(link.cloud->totalCalls(), callsWhenOff);  // no loop, no poll
    EXPECT_EQ(link.lanServers.made[0].server->broadcasts.size(), broadcastsWhenOff);

    setLinkEnabled(true);
    EXPECT_EQ(link.push->registrations, 2);
    // The upload at the start and the one switching on causes at once.
    EXPECT_EQ(calls("saveStatus"), 2);
    EXPECT_EQ(uploader->statusText(), "送信できています");
}

TEST_F(StartedLinkTest, SwitchingOffInThePreferencesFileTakesEverythingBack) {
    watchFor(5min);
    startLink();
    link.push->fail();  // the viewer poll runs too
    lanClients(1);
    ASSERT_TRUE(uploader->lastUpload());
    // Leaves what the edit alone causes, to be compared in full.
    link.cloud->order.clear();

    storeOutside({{"linkEnabled", false}});
    // The connections close after the deletion, which the cloud runs first.
    EXPECT_EQ(link.cloud->order, (std::vector<std::string>{"deleteRecord", "closeConnections"}));
    EXPECT_EQ(link.cloud->deleted, std::vector<std::string>{uploader->macID()});
    EXPECT_EQ(link.push->unregistrations, 1);
    EXPECT_FALSE(uploader->lastUpload());
    EXPECT_FALSE(uploader->viewerActive());
    EXPECT_TRUE(link.lanServers.made[0].server->stopped);
    EXPECT_EQ(uploader->statusText(), "オフ");
    scheduler.advance(1h);
    EXPECT_EQ(link.cloud->order.size(), 2u);  // no loop, no poll, no LAN
    // The one payload the client got on joining, while the link was still on.
    EXPECT_EQ(link.lanServers.made[0].server->broadcasts.size(), 1u);
}

TEST_F(StartedLinkTest, AnEditOfBothLinkSettingsIsAppliedOnce) {
    struct Case {
        const char* name;
        bool startOn;
        std::map<std::string, std::optional<testing::InMemoryPreferences::Value>> edit;
        std::vector<std::string> calls;  // right after the edit
        int registrations;               // in all, the launch's included
        int unregistrations;
    };
    // An edit applied setting by setting would show here as repeated calls. The registrations
    // include the launch's, so a new interval while on registers once more.
    const Case cases[] = {
        {"a new interval", true, {{"linkIntervalMinutes", int64_t(1)}}, {"fetchViewerUntil", "saveStatus"}, 2, 0},
        {"on with a new interval",
         false,
         {{"linkEnabled", true}, {"linkIntervalMinutes", int64_t(1)}},
         {"checkAccount", "createZone", "saveSubscription", "fetchViewerUntil", "saveStatus"},
         1,
         0},
        {"off with a new interval",
         true,
         {{"linkEnabled", false}, {"linkIntervalMinutes", int64_t(15)}},
         {"deleteRecord", "closeConnections"},
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.cloud = std::make_shared<testing::FakeCloud>(scheduler);
        link.push = std::make_shared<testing::FakeRemoteNotifications>();
        // Otherwise the interval an earlier case wrote would carry over into this one's start.
        backend.preferences->values.clear();
        startLink(c.startOn);
        scheduler.advance(10s);  // the viewer was checked long enough ago to look again
        link.cloud->order.clear();
        storeOutside(c.edit);
        EXPECT_EQ(link.cloud->order, c.calls);
        EXPECT_EQ(link.push->registrations, c.registrations);
        EXPECT_EQ(link.push->unregistrations, c.unregistrations);
        if (c.unregistrations == 0) {
            // The new interval went out with the upload it caused, and is the new cadence.
            ASSERT_FALSE(link.cloud->saved.empty());
            // One minute as written by the edit, in seconds: the record tells the new interval,
            // not the one the link started with.
            EXPECT_EQ(link.cloud->saved.back().intervalSeconds, 60);
            const size_t uploads = link.cloud->saved.size();
            scheduler.advance(1min);
            EXPECT_EQ(link.cloud->saved.size(), uploads + 1);
        }
    }
}

// Until start() is called a change of settings has no effect outside: switching off deletes no
// record and unregisters nothing.
TEST_F(StartedLinkTest, SettingsChangedBeforeStartAreLeftForStart) {
    backend.preferences->setBoolean("linkEnabled", true);
    settings = testing::makeSettings(backend);
    uploader = link.uploader();
    uploader->configure(*settings, {});
    settings->setLinkEnabled(false);
    scheduler.advance(1h);
    EXPECT_EQ(link.cloud->totalCalls(), 0);
    EXPECT_EQ(link.push->unregistrations, 0);
}

// The check is asked at 0 s and would be answered at 1 s; the link goes off in between. The answer
// must neither set the account nor lead on to createZone.
TEST_F(StartedLinkTest, AnswersToACancelledTickGoNoFurther) {
    link.cloud->latency = 1s;
    startLink();
    scheduler.advance(500ms);  // the account check is on its way
    setLinkEnabled(false);
    scheduler.advance(1h);
    EXPECT_EQ(link.cloud->order, (std::vector<std::string>{"checkAccount", "deleteRecord", "closeConnections"}));
    EXPECT_EQ(uploader->account(), MacLinkUploader::Account::unknown);
}

// The watch belonged to the phone of the account the computer left; the new
// account's phone, starting to watch, is seen at once.
TEST_F(StartedLinkTest, AnAccountChangeEndsTheOldAccountsWatch) {
    startLink();
    link.push->succeed();
    scheduler.advance(20s);
    watchFor(5min);
    link.push->push();
    scheduler.runDue();
    ASSERT_TRUE(uploader->viewerActive());

    link.accountChanged->post();
    // The fake keeps giving the same "until" for both accounts. The link must drop the old watch
    // here and yet take that date as a fresh one when the new account's push comes, not as a date
    // already used up.
    scheduler.runDue();
    EXPECT_EQ(link.lanServers.live(), nullptr);
    EXPECT_TRUE(link.lanServers.made[0].server->stopped);
    link.push->succeed();  // registered again, on the new account's channel

    // Past the two seconds after the last fetch, in which a push would be dropped.
    scheduler.advance(3s);
    const int uploadsBefore = calls("saveStatus");
    link.push->push();  // the new account's phone starts watching
    scheduler.runDue();
    EXPECT_TRUE(uploader->viewerActive());
    EXPECT_EQ(calls("saveStatus"), uploadsBefore + 1) << "its first live upload comes at once";
}

TEST_F(StartedLinkTest, AViewerFoundAfterSwitchingOffDoesNotMakeTheLinkLive) {
    startLink();
    // Set after the first tick has run without delay, so what is slow is the fetch the push asks
    // for.
    link.cloud->latency = 1s;
    scheduler.advance(10s);
    watchFor(5min);
    link.push->push();  // its answer is on its way
    setLinkEnabled(false);
    scheduler.advance(10s);
    EXPECT_FALSE(uploader->viewerActive());
    // No server was made at all, not even one stopped again at once.
    EXPECT_TRUE(link.lanServers.made.empty());
}

TEST_F(StartedLinkTest, ALoopRestartedMidTickLeavesTheOldTicksAnswersUnused) {
    link.cloud->latency = 1s;
    startLink();
    scheduler.advance(500ms);
    link.didWake->post();
    scheduler.advance(10s);
    // One check from each loop: at 0 s and, after waking, at 0.5 s. The old loop's answer at 1 s
    // goes no further, or createZone would be asked twice.
    EXPECT_EQ(calls("checkAccount"), 2);
    EXPECT_EQ(calls("createZone"), 1);
    EXPECT_EQ(calls("saveStatus"), 1);
}

TEST_F(StartedLinkTest, ASaveThatSucceedsCountsThoughTheLoopRestartedUnlessTheLinkWasSwitchedOff) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool counts;
    };
    // What decides is whether the record still stands. Waking or a new interval leaves it in
    // place, so the save counts. Switching off asks for its deletion, so a save answered later
    // says nothing any more, even when the link is on again by then.
    const Case cases[] = {
        {"woken", [this] { link.didWake->post(); }, true},
        {"interval changed",
         [this] {
             settings->setLinkIntervalMinutes(1);
             uploader->applySettings();
         },
         true},
        {"switched off", [this] { setLinkEnabled(false); }, false},
        {"switched off and on",
         [this] {
             setLinkEnabled(false);
             setLinkEnabled(true);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.cloud = std::make_shared<testing::FakeCloud>(scheduler);
        link.cloud->latency = 1s;
        startLink();
        scheduler.advance(4500ms);  // the first save was asked at 4 s; it succeeds at 5 s
        ASSERT_EQ(calls("saveStatus"), 1);
        // Every later save fails.
        link.cloud->failures["saveStatus"] = std::make_exception_ptr(CloudServiceError(25, "quota exceeded"));
        c.meanwhile();
        scheduler.advance(10s);
        if (c.counts)
            EXPECT_EQ(uploader->lastUpload(), link.cloud->saved[0].updatedAt);
        else
            EXPECT_FALSE(uploader->lastUpload());
    }
}

TEST_F(StartedLinkTest, WakeRestartsTheLoopAndAnAccountChangeAlsoPreparesTheCloudAgain) {
    struct Case {
        const char* name;
        bool accountChange;
    };
    for (const Case c : {Case{"wake", false}, Case{"account changed", true}}) {
        SCOPED_TRACE(c.name);
        link.cloud = std::make_shared<testing::FakeCloud>(scheduler);
        startLink();
        scheduler.advance(100s);
        link.cloud->order.clear();
        // The push service is kept from case to case, so the count is compared with what it was.
        const int registrations = link.push->registrations;
        (c.accountChange ? link.accountChanged : link.didWake)->post();
        scheduler.runDue();
        if (c.accountChange) {
            EXPECT_EQ(link.cloud->order, (std::vector<std::string>{"checkAccount", "createZone", "saveSubscription",
                                                                   "fetchViewerUntil", "saveStatus"}));
            // Pushes come on the new account's channel, not on the old one's.
            EXPECT_EQ(link.push->registrations, registrations + 1);
        } else {
            EXPECT_EQ(link.cloud->order, (std::vector<std::string>{"fetchViewerUntil", "saveStatus"}));
            EXPECT_EQ(link.push->registrations, registrations);
        }
        // The period counts from the restart.
        scheduler.advance(299s);
        // Now 399 s. The tick the old loop had due at 300 s must not have come, or this would be
        // 3.
        EXPECT_EQ(calls("saveStatus"), 2);
        scheduler.advance(1s);
        EXPECT_EQ(calls("saveStatus"), 3);
    }
}

// The launch callback runs with the link off too, and must leave the registration to the moment
// the link is switched on.
TEST_F(StartedLinkTest, LaunchingWithTheLinkOffRegistersForPushesOnlyWhenSwitchedOn) {
    startLink(false);
    scheduler.advance(10min);
    EXPECT_EQ(link.push->registrations, 0);
    EXPECT_EQ(link.cloud->totalCalls(), 0);

    setLinkEnabled(true);
    EXPECT_EQ(link.push->registrations, 1);
}

TEST_F(StartedLinkTest, WithoutPushesTheViewerIsPolledEveryMinuteUntilPushesWorkAgain) {
    startLink();
    ASSERT_EQ(calls("fetchViewerUntil"), 1);
    link.push->fail();
    EXPECT_TRUE(uploader->pushFailed());
    scheduler.advance(59s);
    EXPECT_EQ(calls("fetchViewerUntil"), 1);  // the first look comes a minute after the failure
    scheduler.advance(1s);
    EXPECT_EQ(calls("fetchViewerUntil"), 2);
    scheduler.advance(60s);
    EXPECT_EQ(calls("fetchViewerUntil"), 3);
    link.push->fail();  // told again: still one poll
    // To 180 s. A second poll beside the first would make two fetches here.
    scheduler.advance(60s);
    EXPECT_EQ(calls("fetchViewerUntil"), 4);

    link.push->succeed();
    EXPECT_FALSE(uploader->pushFailed());
    // To 299 s, past the 240 s at which the poll would have come next.
    scheduler.advance(119s);  // up to just before the next tick
    EXPECT_EQ(calls("fetchViewerUntil"), 4);

    // A listening connection that drops after working is a failure again, and its return a success.
    link.push->fail();
    // To 359 s: the tick comes at 300 s and the restarted poll one minute after this failure.
    scheduler.advance(60s);
    EXPECT_EQ(calls("fetchViewerUntil"), 6);  // the tick at 300 s and the poll
    link.push->succeed();
    scheduler.advance(5min);
    EXPECT_EQ(calls("fetchViewerUntil"), 7);  // the tick at 600 s only
}

TEST_F(StartedLinkTest, PushesComeThroughTheDelegateToTheUploader) {
    startLink();
    ASSERT_EQ(link.push->registrations, 1);  // from the delegate's launch callback
    testing::FakeLinkUploader fake;
    KelvoraAppDelegate other(fake);
    other.applicationDidFinishLaunching();
    fake.pushHandlers.registered();
    fake.pushHandlers.failedToRegister();
    fake.pushHandlers.received();
    EXPECT_EQ(fake.pushRegistrationsAsked, 1);
    EXPECT_EQ(fake.pushesRegistered, 1);
    EXPECT_EQ(fake.pushRegistrationsFailed, 1);
    EXPECT_EQ(fake.pushesReceived, 1);
}

// Leaves as much as possible under way when the uploader goes: a live loop, the viewer poll, a LAN
// loop, a posted client count and a slow fetch. Then each outside source speaks once more. There
// is no result to compare; reaching the destroyed object would show as a crash or in a memory
// checker.
TEST_F(StartedLinkTest, AnUploaderDestroyedWithWorkPendingIsNeverReached) {
    link.cloud->latency = 1s;
    watchFor(5min);
    startLink();
    scheduler.advance(10s);
    link.push->fail();
    ASSERT_NO_FATAL_FAILURE(lanClients(1));
    link.lanServers.live()->onClientCount(2);  // posted, not yet delivered
    link.push->push();
    uploader.reset();
    scheduler.advance(1h);
    link.push->push();
    link.push->succeed();
    link.didWake->post();
    link.accountChanged->post();
    scheduler.advance(1h);
    SUCCEED();
}

// The key is read from the credential store first, then from the preferences, where a 32-byte key
// is moved out and one of 16 bytes is replaced. A key leaves the preferences once the store holds
// the key in use, so a refused move loses nothing. When the store cannot be reached, a temporary
// key is used and the preferences stay untouched.
TEST_F(MacLinkUploaderTest, TheLANKeyLivesInTheCredentialStore) {
    const Bytes old16(16, 0x16);
    const Bytes old32(32, 0x32);
    const Bytes kept(32, 0x4b);
    struct Case {
        const char* name;
        std::optional<Bytes> credential;
        std::optional<Bytes> preference;
        bool credentialsFail;
        bool writesFail;
        std::optional<Bytes> expectedKey;         // none: a new random one
        std::optional<Bytes> expectedCredential;  // after loading; none: the key in use
        bool preferenceKept;
    };
    const Case cases[] = {
        {"first run", {}, {}, false, false, {}, {}, false},
        {"kept from an earlier run", kept, old32, false, false, kept, kept, true},
        {"32 bytes in the preferences move", {}, old32, false, false, old32, old32, false},
        {"16 bytes in the preferences are replaced", {}, old16, false, false, {}, {}, false},
        {"a move the store refuses keeps the preferences", {}, old32, false, true, old32, std::nullopt, true},
        {"an unreachable store changes nothing", {}, old32, true, false, {}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stores of its own for each case, so that no key is left over from the one before.
        testing::SimulatedLink fresh{scheduler};
        if (c.credential) fresh.credentials->items["macLinkLanKey"] = *c.credential;
        if (c.preference) fresh.preferences->setBytes("macLinkLanKey", *c.preference);
        fresh.credentials->fails = c.credentialsFail;
        fresh.credentials->refusesWrites = c.writesFail;

        auto settings = testing::makeSettings(backend);
        auto uploader = fresh.uploader();
        uploader->configure(*settings, [this](bool, const std::function<void(MacSnapshot)>& done) {
            MacSnapshot snapshot;
            snapshot.date = scheduler.now();
            done(snapshot);
        });
        uploader->start();
        scheduler.runDue();
        ASSERT_EQ(fresh.cloud->saved.size(), 1u);
        // What the phone is told is the key in use, whether or not it could be stored.
        const Bytes used = fresh.cloud->saved[0].lanKey;
        EXPECT_EQ(used.size(), 32u);
        if (c.expectedKey) {
            EXPECT_EQ(used, *c.expectedKey);
        } else if (c.preference) {
            // Tells a new key from the old one. It matters most for the unreachable store, where
            // the old key has the right length and is still passed over.
            EXPECT_NE(used, *c.preference);
        }

        const bool storesKey = !c.credentialsFail && !c.writesFail;
        if (storesKey) {
            EXPECT_EQ(fresh.credentials->items.at("macLinkLanKey"), c.expectedCredential.value_or(used));
        } else {
            // None of the cases that cannot store a key starts with one in the store, so nothing
            // may be there afterwards.
            EXPECT_EQ(fresh.credentials->items.count("macLinkLanKey"), 0u);
        }
        EXPECT_EQ(fresh.preferences->bytes("macLinkLanKey").has_value(), c.preferenceKept);
        // A store that failed to answer must not be written to, as it may hold a key that the
        // write would replace.
        EXPECT_EQ(fresh.credentials->writes > 0 && c.credentialsFail, false);
    }
}

}  // namespace
}  // namespace kelvora
