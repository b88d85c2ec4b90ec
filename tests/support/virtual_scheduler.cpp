/*
 * Keeps work in a map sorted by deadline and runs it as advance() steps both clocks from one
 * deadline to the next.
 */
#include "support/virtual_scheduler.h"

namespace kelvora::testing {

platform::ScheduledWork VirtualScheduler::schedule(Duration delay, Duration, std::function<void()> work) {
    platform::ScheduledWork handle(std::make_shared<std::atomic<bool>>(false));
    const auto due = monotonic_ + delay;
    // The sequence number makes equal deadlines run in the order they were scheduled.
    queue_.emplace(std::make_pair(due, sequence_++), std::make_pair(std::move(work), handle));
    return handle;
}

void VirtualScheduler::advance(Duration d) {
    const auto target = monotonic_ + d;
    settle();
    while (!queue_.empty() && queue_.begin()->first.first <= target) {
        // Taken out before it runs, so work may schedule more, which also runs now if due by
        // target.
        auto node = queue_.extract(queue_.begin());
        moveTo(node.key().first);
        auto& [work, handle] = node.mapped();
        if (!handle.isCancelled()) work();
        settle();
    }
    moveTo(target);
}

void VirtualScheduler::moveTo(platform::MonotonicClock::time_point t) {
    if (t <= monotonic_) return;
    now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(t - monotonic_);
    monotonic_ = t;
}

std::optional<VirtualScheduler::Duration> VirtualScheduler::nextDelay() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.first - monotonic_;
}

}  // namespace kelvora::testing
