#include "support/virtual_scheduler.h"

namespace kelvora::testing {

platform::ScheduledWork VirtualScheduler::schedule(Duration delay, Duration, std::function<void()> work) {
    platform::ScheduledWork handle(std::make_shared<std::atomic<bool>>(false));
    const auto due = now_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(delay);
    queue_.emplace(std::make_pair(due, sequence_++), std::make_pair(std::move(work), handle));
    return handle;
}

void VirtualScheduler::advance(Duration d) {
    const auto target = now_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    settle();
    while (!queue_.empty() && queue_.begin()->first.first <= target) {
        auto node = queue_.extract(queue_.begin());
        now_ = std::max(now_, node.key().first);
        auto& [work, handle] = node.mapped();
        if (!handle.isCancelled()) work();
        settle();
    }
    now_ = std::max(now_, target);
}

std::optional<VirtualScheduler::Duration> VirtualScheduler::nextDelay() const {
    if (queue_.empty()) return std::nullopt;
    return std::chrono::duration_cast<Duration>(queue_.begin()->first.first - now_);
}

}  // namespace kelvora::testing
