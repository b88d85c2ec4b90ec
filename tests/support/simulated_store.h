#pragma once

#include <memory>

#include "core/collector.h"
#include "store/system_store.h"
#include "support/fake_link_uploader.h"
#include "support/fake_machine.h"
#include "support/store_settings.h"
#include "support/virtual_scheduler.h"
#include "support/wait_for.h"

namespace kelvora::testing {

// What a store for user-interface tests runs on: a simulated machine of two
// CPUs, each busy by the same share between any two reads, in virtual time,
// with in-memory settings and an uploader whose state the test sets.
struct SimulatedStore {
    explicit SimulatedStore(uint32_t busyPercent) {
        fake.host->nextLoad = [this, busyPercent]() -> std::optional<std::vector<platform::CPUTicks>> {
            ticks += 100;
            const uint32_t busy = ticks * busyPercent / 100;
            platform::CPUTicks cpu{{busy, 0, ticks - busy, 0}};
            return std::vector{cpu, cpu};
        };
        // Samples come back through the event loop; let them land between timers.
        scheduler.settle = [this] {
            waitFor([this] { return !current || current->samplesInFlight() == 0; });
            settle();
        };
    }

    std::unique_ptr<SystemStore> make() {
        platform::Machine machine = fake.machine();
        machine.now = [this] { return scheduler.now(); };
        auto store = std::make_unique<SystemStore>(makeSettings(preferences), std::make_unique<Collector>(machine),
                                                   link, scheduler);
        current = store.get();
        return store;
    }

    FakeMachine fake;
    VirtualScheduler scheduler;
    StoreSettingsBackend preferences;
    FakeLinkUploader link;
    uint32_t ticks = 0;
    SystemStore* current = nullptr;  // the store made last, alive while the test advances time
};

}  // namespace kelvora::testing
