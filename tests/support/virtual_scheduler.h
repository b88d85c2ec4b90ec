#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "platform/scheduler.h"

namespace kelvora::testing {

// Virtual time: nothing runs until the test advances the clock, and then every
// due piece of work runs in deadline order on the test's thread. Tolerance is
// ignored, so deadlines are exact. Sleeps run on the monotonic clock; the date
// moves with it, and may also be set apart from it, as a user or a time server
// sets the date.
class VirtualScheduler final : public platform::Scheduler {
public:
    explicit VirtualScheduler(std::chrono::system_clock::time_point start =
                                  std::chrono::system_clock::time_point{std::chrono::seconds(1'700'000'000)})
        : now_(start) {}

    std::chrono::system_clock::time_point now() override { return now_; }
    platform::MonotonicClock::time_point monotonicNow() override { return monotonic_; }
    platform::ScheduledWork schedule(Duration delay, Duration tolerance, std::function<void()> work) override;

    // Moves time forward by d, running due work in order. Between pieces of work,
    // and at the end, settle() is called so asynchronous results can land.
    void advance(Duration d);
    // Runs the work that is due now, without moving time.
    void runDue() { advance(Duration::zero()); }
    // Called between pieces of work (e.g. to pump an event loop); none by default.
    std::function<void()> settle = [] {};

    // Sets the date back or forward by d; the monotonic clock and the sleeps stay.
    void moveDate(Duration d) { now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d); }

    size_t pending() const { return queue_.size(); }
    // The delay until the next piece of work, if any.
    std::optional<Duration> nextDelay() const;

private:
    // Moves both clocks forward to the monotonic reading t.
    void moveTo(platform::MonotonicClock::time_point t);

    std::chrono::system_clock::time_point now_;
    // A machine that has been up for a while: no reading is near zero.
    platform::MonotonicClock::time_point monotonic_{std::chrono::hours(5)};
    uint64_t sequence_ = 0;
    std::map<std::pair<platform::MonotonicClock::time_point, uint64_t>,
             std::pair<std::function<void()>, platform::ScheduledWork>>
        queue_;
};

}  // namespace kelvora::testing
