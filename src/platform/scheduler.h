#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace kelvora::platform {

// A piece of work waiting in a Scheduler. Cancelling it (from any thread) means
// it will not run; dropping the handle does not cancel it. A scheduler may also
// give a release step, run on cancel, that frees what the waiting work holds
// (it decides itself whether it can from the calling thread).
class ScheduledWork {
public:
    ScheduledWork() = default;
    explicit ScheduledWork(std::shared_ptr<std::atomic<bool>> cancelled, std::function<void()> release = {})
        : cancelled_(std::move(cancelled)),
          release_(release ? std::make_shared<const std::function<void()>>(std::move(release)) : nullptr) {}

    void cancel() {
        if (cancelled_) cancelled_->store(true);
        if (release_) (*release_)();
    }
    bool isCancelled() const { return cancelled_ && cancelled_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::shared_ptr<const std::function<void()>> release_;
};

// The clock a Scheduler's sleeps run on. It only moves forward and keeps
// counting while the machine sleeps; setting the date does not move it.
struct MonotonicClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<MonotonicClock>;
    static constexpr bool is_steady = true;
};

// Every "now", sleep and timeout of the application's loops goes through here,
// so tests can run minutes of loop behaviour in virtual time.
class Scheduler {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Scheduler() = default;

    // The current date (wall-clock time).
    virtual std::chrono::system_clock::time_point now() = 0;
    // The sleep clock's reading: what spacing between events is measured on,
    // since the date may be set back or forward at any time.
    virtual MonotonicClock::time_point monotonicNow() = 0;

    // Runs work once, on the calling thread's event loop, after delay has passed
    // on a clock that keeps counting while the machine sleeps. Tolerance lets it
    // run up to that much later where that saves a wake-up; it is no licence to
    // be late otherwise, or every loop period would stretch by it.
    virtual ScheduledWork schedule(Duration delay, Duration tolerance, std::function<void()> work) = 0;
};

// The process's real scheduler: the wall clock for "now", and sleeps on a clock
// that keeps counting while the machine sleeps (CLOCK_BOOTTIME).
Scheduler& systemScheduler();

}  // namespace kelvora::platform
