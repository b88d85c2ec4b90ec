#include <functional>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "store/app_settings.h"
#include "store/system_store.h"
#include "support/fake_link_feed.h"
#include "support/fake_machine.h"
#include "support/simulated_hid.h"
#include "support/store_settings.h"
#include "support/virtual_scheduler.h"
#include "support/wait_for.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;
using testing::VirtualScheduler;

class SystemStoreTest : public ::testing::Test {
protected:
    SystemStoreTest() {
        // Two CPUs, each 25 % busy between any two reads; the counters only grow.
        fake.host->nextLoad = [this]() -> std::optional<std::vector<platform::CPUTicks>> {
            ticks += 100;
            const uint32_t busy = ticks / 4, idle = ticks - ticks / 4;
            platform::CPUTicks cpu{{busy, 0, idle, 0}};
            return std::vector{cpu, cpu};
        };
        fake.interfaces->setCounters("en0", 0, 0);
        *fake.clock = scheduler.now();
        // The collector dates its samples by the same virtual clock.
        scheduler.settle = [this] { settle(); };
    }

    std::unique_ptr<SystemStore> makeStore(int interval = 5) {
        auto settings = testing::makeSettings(preferences);
        settings->setInterval(interval);
        platform::Machine machine = fake.machine();
        machine.now = [this] { return scheduler.now(); };
        auto store = std::make_unique<SystemStore>(std::move(settings), std::make_unique<Collector>(machine), uploader,
                                                   scheduler);
        current = store.get();
        return store;
    }

    // Lets every sample in flight land on the main thread (bounded).
    void settle() {
        QCoreApplication::processEvents();
        testing::waitFor([this] { return !current || current->samplesInFlight() == 0; });
        QCoreApplication::processEvents();
    }

    size_t samplesTaken() const { return static_cast<size_t>(fake.host->loadCalls); }

    FakeMachine fake;
    VirtualScheduler scheduler;
    testing::StoreSettingsBackend preferences;
    testing::FakeLinkFeed uploader;
    SystemStore* current = nullptr;
    uint32_t ticks = 0;
};

TEST_F(SystemStoreTest, BeforeTheFirstSample) {
    auto store = makeStore();
    EXPECT_EQ(store->menuBarText(), "CPU —");
    EXPECT_FALSE(store->snapshot());
    EXPECT_TRUE(store->history().empty());
    EXPECT_FALSE(store->popoverOpen());
}

// The figures for small pictures follow the samples as the text does, and
// are published only when they change.
TEST_F(SystemStoreTest, PublishesTheFiguresWhenTheyChange) {
    auto store = makeStore(5);
    int changes = 0;
    QObject::connect(store.get(), &SystemStore::menuBarFiguresChanged, [&] { ++changes; });
    EXPECT_EQ(store->menuBarFigures(),
              (std::vector<MenuBarFigure>{{MenuBarItem::cpu, "—", "", false}, {MenuBarItem::cpuTemp, "—", "", false}}));
    store->start();
    scheduler.runDue();
    EXPECT_EQ(changes, 1);  // the first sample has no CPU usage yet: nothing to show
    EXPECT_TRUE(store->menuBarFigures().empty());
    scheduler.advance(1s);
    ASSERT_EQ(store->menuBarText(), "CPU 25%");
    EXPECT_EQ(store->menuBarFigures(), (std::vector<MenuBarFigure>{{MenuBarItem::cpu, "25%", "", false}}));
    EXPECT_EQ(changes, 2);
    scheduler.advance(60s);
    EXPECT_EQ(changes, 2);
}

TEST_F(SystemStoreTest, LoopTicksAtOnceThenEveryInterval) {
    auto store = makeStore(5);
    store->start();
    scheduler.runDue();
    EXPECT_EQ(samplesTaken(), 1u);
    EXPECT_EQ(uploader.starts, 1);
    EXPECT_TRUE(uploader.provider);
    scheduler.advance(60s);
    EXPECT_EQ(samplesTaken(), 13u);  // at 0, 5, ..., 60
    EXPECT_EQ(store->menuBarText(), "CPU 25%");
    EXPECT_EQ(uploader.recorded.size(), 13u);
}

// A low disk is noticed with nothing showing it: the popover closed, the
// menu bar on CPU only, no phone. A tick reads the disk once a minute for
// the rule, and never once the rules are off.
TEST_F(SystemStoreTest, ALowDiskFiresWithNothingShowingIt) {
    fake.volumes->root = platform::VolumeCapacity{5, 100};
    auto store = makeStore(5);
    store->settings().setMenuItems({MenuBarItem::cpu});
    std::vector<AlertRule> fired;
    QObject::connect(store.get(), &SystemStore::alertsFired, [&](const std::vector<Alert>& f) {
        for (const Alert& alert : f) fired.push_back(alert.rule);
    });
    store->start();
    scheduler.advance(SystemStore::alertPartsEvery);
    EXPECT_EQ(fired, std::vector<AlertRule>{AlertRule::diskFree});

    AlertSettings off;
    off.enabled = false;
    store->settings().setAlerts(off);
    scheduler.runDue();
    const int reads = fake.volumes->calls;
    scheduler.advance(3 * SystemStore::alertPartsEvery);
    EXPECT_EQ(fake.volumes->calls, reads) << "no disk read for rules that are off";
}

// The store's own samples are watched: the first hot one fires once, is
// handed to the link as new, and colours its menu-bar figure until it re-arms.
TEST_F(SystemStoreTest, AHotSampleFiresOneAlertForTheLinkAndTheMenuBar) {
    auto hid = std::make_shared<testing::SimulatedHIDSystem>();
    const auto cpu = hid->addService(platform::RegistryValue(std::string("PMU tdie1")), 60);
    fake.hid = hid;
    auto store = makeStore(5);
    std::vector<std::vector<Alert>> fired;
    QObject::connect(store.get(), &SystemStore::alertsFired, [&](const std::vector<Alert>& f) { fired.push_back(f); });
    store->start();
    scheduler.advance(6s);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(uploader.alerts.empty());

    cpu->temperature = 97;
    scheduler.advance(5s);
    ASSERT_EQ(fired.size(), 1u);
    ASSERT_EQ(fired[0].size(), 1u);
    EXPECT_EQ(fired[0][0].rule, AlertRule::cpuTemperature);
    EXPECT_EQ(fired[0][0].value, 97);
    EXPECT_EQ(store->alerts(), fired[0]);
    ASSERT_EQ(uploader.alerts.size(), 1u);
    EXPECT_TRUE(uploader.alerts[0].fired);
    EXPECT_EQ(uploader.alerts[0].active, fired[0]);
    EXPECT_TRUE(store->menuBarFigures().at(1).warning);
    EXPECT_FALSE(store->menuBarFigures().at(0).warning);
    EXPECT_TRUE(store->menuBarWarning());

    scheduler.advance(30s);
    EXPECT_EQ(fired.size(), 1u) << "no second alert while it stays hot";

    cpu->temperature = 80;
    scheduler.advance(5s);
    EXPECT_TRUE(store->alerts().empty());
    ASSERT_EQ(uploader.alerts.size(), 2u);
    EXPECT_FALSE(uploader.alerts[1].fired);
    EXPECT_TRUE(uploader.alerts[1].active.empty());
    EXPECT_FALSE(store->menuBarWarning());
}

TEST_F(SystemStoreTest, TheSecondSampleFollowsTheFirstAfterASecondThenTheIntervalRules) {
    auto store = makeStore(5);
    store->start();
    scheduler.runDue();
    EXPECT_EQ(samplesTaken(), 1u);
    ASSERT_TRUE(store->snapshot());
    EXPECT_FALSE(store->snapshot()->cpuUsage);  // the first sample only primes the CPU figures
    ASSERT_EQ(scheduler.nextDelay(), std::chrono::seconds(1));
    scheduler.advance(1s);
    EXPECT_EQ(samplesTaken(), 2u);
    EXPECT_EQ(store->menuBarText(), "CPU 25%");
    scheduler.advance(4s);
    EXPECT_EQ(samplesTaken(), 2u);
    scheduler.advance(1s);
    EXPECT_EQ(samplesTaken(), 3u);  // at 0, 1, 6
    // A new interval restarts the loop: it ticks at once and then waits its interval.
    store->settings().setInterval(10);
    scheduler.runDue();
    EXPECT_EQ(samplesTaken(), 4u);
    scheduler.advance(9s);
    EXPECT_EQ(samplesTaken(), 4u);
    scheduler.advance(1s);
    EXPECT_EQ(samplesTaken(), 5u);
}

TEST_F(SystemStoreTest, RingHoldsTenMinutesAtTheInterval) {
    struct Case {
        int interval;
        size_t capacity;
    };
    for (Case c : {Case{2, 300}, Case{5, 120}, Case{10, 60}}) {
        auto store = makeStore(c.interval);
        store->start();
        EXPECT_EQ(store->historyCapacity(), c.capacity);
        scheduler.advance(std::chrono::seconds(c.interval * (static_cast<int>(c.capacity) + 5)));
        store->setPopoverOpen(true);
        EXPECT_EQ(store->history().size(), c.capacity) << c.interval;
        store.reset();
        current = nullptr;
    }
}

TEST_F(SystemStoreTest, ANewIntervalKeepsTheNewestPointsAndSamplesAtOnce) {
    struct Case {
        const char* name;
        std::function<void(SystemStore&)> setTen;
    };
    const Case cases[] = {
        {"set in the settings window", [](SystemStore& store) { store.settings().setInterval(10); }},
        {"stored by another program",
         [this](SystemStore&) {
             preferences.preferences->changeOutside({{"interval", int64_t(10)}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.preferences->values.clear();
        auto store = makeStore(2);
        store->start();
        scheduler.advance(700s);
        store->setPopoverOpen(true);
        scheduler.runDue();
        const auto before = store->history();
        ASSERT_EQ(before.size(), 300u);
        const size_t taken = samplesTaken();
        c.setTen(*store);
        ASSERT_EQ(store->settings().interval(), 10);
        EXPECT_EQ(store->historyCapacity(), 60u);
        scheduler.runDue();
        EXPECT_EQ(samplesTaken(), taken + 1);  // one restart, one tick at once
        EXPECT_EQ(store->history().size(), 60u);
        EXPECT_EQ(store->history().front().date, before[before.size() - 59].date);
        // Only the new loop goes on: one sample per 10 s.
        scheduler.advance(100s);
        EXPECT_EQ(samplesTaken(), taken + 11);
        store.reset();
        current = nullptr;
    }
}

TEST_F(SystemStoreTest, AnIntervalChangedBeforeStartStartsNothing) {
    auto store = makeStore(5);
    preferences.preferences->changeOutside({{"interval", int64_t(10)}});
    scheduler.advance(1min);
    EXPECT_EQ(samplesTaken(), 0u);
    store->start();
    EXPECT_EQ(store->historyCapacity(), 60u);
    scheduler.runDue();
    EXPECT_EQ(samplesTaken(), 1u);
}

TEST_F(SystemStoreTest, ASnapshotWithoutCPUUsageAddsNoPoint) {
    auto store = makeStore();
    store->tick();  // the first sample of a collector has no CPU figures
    scheduler.runDue();
    ASSERT_TRUE(store->snapshot());
    EXPECT_FALSE(store->snapshot()->cpuUsage);
    EXPECT_EQ(uploader.recorded.size(), 1u);
    store->setPopoverOpen(true);
    scheduler.runDue();
    ASSERT_EQ(store->history().size(), 1u);  // only the popover's own sample has usage
}

TEST_F(SystemStoreTest, OpeningThePopoverPublishesTheRingAndSamplesEverything) {
    auto store = makeStore();
    store->start();
    scheduler.advance(20s);
    EXPECT_TRUE(store->history().empty());
    int historyChanges = 0;
    QObject::connect(store.get(), &SystemStore::historyChanged, [&] { ++historyChanges; });
    store->setPopoverOpen(true);
    EXPECT_EQ(historyChanges, 1);
    EXPECT_EQ(store->history().size(), 4u);  // 5, 10, 15, 20 s; the first sample had no usage
    EXPECT_EQ(store->currentParts(), SampleParts::all);
    scheduler.runDue();
    ASSERT_TRUE(store->snapshot());
    EXPECT_TRUE(store->snapshot()->cpuCores);  // the full sample it triggered
    EXPECT_EQ(store->history().size(), 5u);
    store->setPopoverOpen(true);  // no change, nothing happens
    EXPECT_EQ(historyChanges, 2);
    store->setPopoverOpen(false);
    EXPECT_TRUE(store->history().empty());
    store->setPopoverOpen(true);
    EXPECT_EQ(store->history().size(), 5u);  // the ring kept its points
}

TEST_F(SystemStoreTest, MenuItemsDecideThePartsWhileThePopoverIsClosed) {
    auto store = makeStore();
    EXPECT_EQ(store->currentParts(), SampleParts::none);
    store->settings().setMenuItems({MenuBarItem::network, MenuBarItem::fan});
    EXPECT_EQ(store->currentParts(), SampleParts::network | SampleParts::fans);
    store->settings().setMenuItems({MenuBarItem::gpuTemp, MenuBarItem::memory, MenuBarItem::power});
    EXPECT_EQ(store->currentParts(), SampleParts::gpuTemperature | SampleParts::memory | SampleParts::power);
    // The default items never touch the network counters.
    store->settings().setMenuItems({MenuBarItem::cpu, MenuBarItem::cpuTemp});
    store->start();
    scheduler.advance(30s);
    EXPECT_EQ(fake.interfaces->calls, 0);
}

TEST_F(SystemStoreTest, SampleForLinkTakesTheStoresCPUUsageOnlyWhenFresh) {
    auto store = makeStore();
    store->tick();
    scheduler.runDue();
    scheduler.advance(1s);
    store->tick();
    scheduler.runDue();
    ASSERT_TRUE(store->snapshot()->cpuUsage);
    const double storeUsage = *store->snapshot()->cpuUsage;

    auto linkSample = [&] {
        std::optional<MacSnapshot> result;
        store->sampleForLink(false, [&](MacSnapshot s) { result = std::move(s); });
        scheduler.advance(1s);
        return result;
    };
    // Make the next readings busier so the two usages differ.
    fake.host->nextLoad = [this]() -> std::optional<std::vector<platform::CPUTicks>> {
        ticks += 100;
        platform::CPUTicks cpu{{ticks, 0, 0, 0}};
        return std::vector{cpu, cpu};
    };
    scheduler.advance(4s);  // the store's snapshot is now 5 s old when the link sample is dated
    auto fresh = linkSample();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->cpuUsage, storeUsage);
    EXPECT_FALSE(fresh->cpuCores);
    EXPECT_FALSE(fresh->cpuGroups);
    EXPECT_TRUE(fresh->netDownBytesPerSec);  // primed by the network-only sample a second earlier

    scheduler.advance(19s);
    auto stale = linkSample();
    ASSERT_TRUE(stale && stale->cpuUsage);
    EXPECT_NE(*stale->cpuUsage, storeUsage);

    std::optional<MacSnapshot> live;
    store->sampleForLink(true, [&](MacSnapshot s) { live = std::move(s); });
    scheduler.runDue();
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->cpuCores);
    EXPECT_FALSE(live->cpuGroups);
    EXPECT_TRUE(live->diskFree || !fake.volumes->root);
}

TEST_F(SystemStoreTest, TheLoopEndsWithTheStoreAndTheProviderStillAnswers) {
    auto store = makeStore();
    store->start();
    scheduler.runDue();
    auto provider = uploader.provider;
    store.reset();
    current = nullptr;
    const size_t taken = samplesTaken();
    scheduler.advance(60s);
    EXPECT_EQ(samplesTaken(), taken);
    std::optional<MacSnapshot> result;
    provider(false, [&](MacSnapshot s) { result = std::move(s); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->date, scheduler.now());
    EXPECT_FALSE(result->cpuUsage);
}

TEST_F(SystemStoreTest, ATickInFlightInACancelledLoopIsStillApplied) {
    auto store = makeStore();
    store->start();        // its first tick is now in flight
    store->restartLoop();  // cancels that loop; the new one ticks too
    scheduler.runDue();
    EXPECT_EQ(uploader.recorded.size(), 2u);
    scheduler.advance(5s);
    EXPECT_EQ(uploader.recorded.size(), 3u);  // one loop goes on
}

TEST_F(SystemStoreTest, OverlappingTicksAreAppliedInTheOrderTheirSamplesReturn) {
    auto store = makeStore();
    store->start();               // the loop's tick
    store->setPopoverOpen(true);  // the popover's tick
    store->tick();                // the settings window's tick
    scheduler.runDue();
    ASSERT_EQ(uploader.recorded.size(), 3u);
    EXPECT_TRUE(uploader.recorded[1].cpuCores);
    EXPECT_TRUE(uploader.recorded[2].cpuCores);
    EXPECT_EQ(store->snapshot(), uploader.recorded[2]);
}

}  // namespace
}  // namespace kelvora
