#pragma once

#include <cstdint>

#include "platform/scheduler.h"

namespace kelvora {

// Holds at most one run of a repeating task whose steps are continuations
// (the uploader's main loop, viewer poll and LAN loop). Each step carries the
// run it belongs to and goes on only while that run is current: cancelling
// drops the pending sleep and makes every late continuation of the old run,
// such as a cloud answer, a no-op.
class TaskSlot {
public:
    using Run = uint64_t;

    // Cancels the run in the slot, if any, and begins a new one.
    Run begin() {
        cancel();
        running_ = true;
        return current_;
    }
    void cancel() {
        sleep_.cancel();
        sleep_ = {};
        running_ = false;
        ++current_;
    }
    // The run ended by itself.
    void finish(Run run) {
        if (isCurrent(run)) cancel();
    }

    bool isRunning() const { return running_; }
    bool isCurrent(Run run) const { return running_ && run == current_; }

    // The run's sleep until its next step.
    void sleep(platform::ScheduledWork work) { sleep_ = std::move(work); }

private:
    Run current_ = 0;
    bool running_ = false;
    platform::ScheduledWork sleep_;
};

}  // namespace kelvora
