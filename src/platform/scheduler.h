#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace kelvora::platform {

// A piece of work waiting in a Scheduler. Cancelling it (from any thread) means
// it will not run; dropping the handle does not cancel it.
class ScheduledWork {
public:
    ScheduledWork() = default;
    explicit ScheduledWork(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}

    void cancel() {
        if (cancelled_) cancelled_->store(true);
    }
    bool isCancelled() const { return cancelled_ && cancelled_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Every "now", sleep and timeout of the application's loops goes through here,
// so tests can run minutes of loop behaviour in virtual time.
class Scheduler {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Scheduler() = default;

    // The current date (wall-clock time).
    virtual std::chrono::system_clock::time_point now() = 0;

    // Runs work once, on the calling thread's event loop, after delay has passed
    // on a clock that keeps counting while the machine sleeps. The system may
    // run it up to tolerance later, so that wake-ups can coalesce.
    virtual ScheduledWork schedule(Duration delay, Duration tolerance, std::function<void()> work) = 0;
};

}  // namespace kelvora::platform
