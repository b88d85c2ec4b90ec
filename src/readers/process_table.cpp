/*
 * Picks the processes using the most CPU and the most memory from successive readings of the
 * process list. sample() keeps the last two readings sorted by pid, pairs them to get each
 * process's ticks, and then lets busiest() and largest() rank indexes into current_. Both reuse
 * order_ as scratch space, so each clears it first. Proportional memory sizes are remembered
 * between calls in proportional_, so that they are not read for every process each time.
 */
#include "readers/process_table.h"

#include <algorithm>

namespace kelvora {

namespace {

// The order that the pairing in sample() and the binary search in largest() depend on.
bool byPid(const platform::ProcessCounters& a, const platform::ProcessCounters& b) { return a.pid < b.pid; }

}  // namespace

ProcessTable::ProcessTable(std::shared_ptr<platform::ProcessList> processes,
                           std::shared_ptr<platform::InstalledApplications> applications, Clock clock)
    : processes_(std::move(processes)), names_(std::move(applications), clock), clock_(std::move(clock)) {}

TopProcesses ProcessTable::sample() {
    const auto now = clock_();
    // The last reading becomes the previous one, and read() is handed the older vector to fill.
    std::swap(previous_, current_);
    processes_->read(current_);
    // /proc lists in pid order; a recording may not.
    if (!std::is_sorted(current_.begin(), current_.end(), byPid)) std::sort(current_.begin(), current_.end(), byPid);

    // The ticks each process used since the previous read: one that was not
    // there then, or whose pid then belonged to another process, has none yet.
    ticks_.assign(current_.size(), 0);
    // Both lists are in pid order, so one forward pass pairs them; before never has to go back.
    auto before = previous_.begin();
    for (size_t i = 0; i < current_.size(); ++i) {
        const auto& process = current_[i];
        while (before != previous_.end() && before->pid < process.pid) ++before;
        if (before == previous_.end()) break;
        // The start time tells a reused pid from the same process, and the tick comparison keeps
        // the unsigned subtraction from wrapping.
        if (before->pid == process.pid && before->startTime == process.startTime &&
            process.cpuTicks >= before->cpuTicks)
            ticks_[i] = process.cpuTicks - before->cpuTicks;
    }
    // The first read has no interval to divide by, so it gives memory figures but no CPU list.
    const double seconds = read_ ? std::chrono::duration<double>(now - readAt_).count() : 0;
    read_ = true;
    // Must be set before largest(), which uses it as the time of any proportional reading it
    // takes.
    readAt_ = now;

    TopProcesses top;
    if (seconds > 0) top.cpu = busiest(seconds);
    top.memory = largest();
    return top;
}

std::vector<TopProcess> ProcessTable::busiest(double seconds) {
    order_.clear();
    for (uint32_t i = 0; i < current_.size(); ++i)
        if (ticks_[i] > 0) order_.push_back(i);
    const auto more = [this](uint32_t a, uint32_t b) {
        // Equal ticks are settled by pid, so ties do not change places between samples.
        return ticks_[a] != ticks_[b] ? ticks_[a] > ticks_[b] : current_[a].pid < current_[b].pid;
    };
    const auto end = order_.begin() + static_cast<std::ptrdiff_t>(std::min(shown, order_.size()));
    // Only the entries to be shown need ordering; the rest stay in no particular order.
    std::partial_sort(order_.begin(), end, order_.end(), more);
    std::vector<TopProcess> top;
    const double ticksPerSecond = static_cast<double>(processes_->ticksPerSecond());
    for (auto i = order_.begin(); i != end; ++i) {
        TopProcess process = shownProcess(current_[*i]);
        // 150 ticks at 100 per second over 2 seconds give 0.75 of one CPU; a process busy on
        // several CPUs can go above 1.
        process.cpu = static_cast<double>(ticks_[*i]) / ticksPerSecond / seconds;
        top.push_back(std::move(process));
    }
    return top;
}

// The proportional set is never more than the resident one, so the
// proportional sets are read largest resident first, and only until no
// resident set left could reach the five found.
std::vector<TopProcess> ProcessTable::largest() {
    order_.clear();
    for (uint32_t i = 0; i < current_.size(); ++i)
        if (current_[i].residentBytes > 0) order_.push_back(i);
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
        const auto& x = current_[a];
        const auto& y = current_[b];
        return x.residentBytes != y.residentBytes ? x.residentBytes > y.residentBytes : x.pid < y.pid;
    });
    struct Found {
        uint32_t index;
        uint64_t bytes;
    };
    std::vector<Found> found;
    const auto more = [this](const Found& a, const Found& b) {
        return a.bytes != b.bytes ? a.bytes > b.bytes : current_[a.index].pid < current_[b.index].pid;
    };
    for (const uint32_t i : order_) {
        const auto& process = current_[i];
        // Once the list is full and ends at 300 MB, a process with 280 MB resident stops the loop,
        // since all after it are no larger. An equal size goes on, because it could still win by
        // its lower pid.
        if (found.size() == shown && process.residentBytes < found.back().bytes) break;
        const uint64_t bytes = memoryOf(process, readAt_);
        if (bytes == 0) continue;
        // Inserting at the upper bound keeps found in order, so its back is the smallest and the
        // one to drop when the list grows too long.
        found.insert(std::upper_bound(found.begin(), found.end(), Found{i, bytes}, more), Found{i, bytes});
        if (found.size() > shown) found.pop_back();
    }
    // Only the processes still there keep their readings.
    std::erase_if(proportional_, [this](const Proportional& kept) {
        // The start time is compared as well, so a reading does not pass to a new process with the
        // same pid.
        const auto at = std::lower_bound(current_.begin(), current_.end(), kept.pid,
                                         [](const auto& process, int32_t pid) { return process.pid < pid; });
        return at == current_.end() || at->pid != kept.pid || at->startTime != kept.startTime;
    });
    std::vector<TopProcess> top;
    for (const auto& [index, bytes] : found) {
        TopProcess process = shownProcess(current_[index]);
        process.bytes = bytes;
        top.push_back(std::move(process));
    }
    return top;
}

// Returns a remembered proportional size while it is recent and the resident size has barely
// moved; otherwise reads it again and updates the entry.
uint64_t ProcessTable::memoryOf(const platform::ProcessCounters& process, std::chrono::steady_clock::time_point now) {
    auto kept = std::find_if(proportional_.begin(), proportional_.end(), [&](const Proportional& p) {
        return p.pid == process.pid && p.startTime == process.startTime;
    });
    if (kept != proportional_.end()) {
        // The smaller is taken from the larger, as an unsigned difference would wrap when memory
        // shrinks.
        const uint64_t moved = process.residentBytes > kept->resident ? process.residentBytes - kept->resident
                                                                      : kept->resident - process.residentBytes;
        // With 640 MB resident at the last reading, a change of up to 10 MB keeps it. The base is
        // not updated on reuse, so slow growth adds up until it forces a new reading.
        if (moved <= kept->resident / 64 && now - kept->readAt < proportionalKeptFor)
            return std::min(kept->bytes, process.residentBytes);
    } else {
        // The zeros are placeholders that the lines below overwrite before anything reads them.
        kept = proportional_.insert(proportional_.end(), Proportional{process.pid, process.startTime, 0, 0, now});
    }
    // When the proportional size cannot be read, the resident size stands in for it.
    kept->bytes = processes_->proportionalBytes(process.pid).value_or(process.residentBytes);
    kept->resident = process.residentBytes;
    kept->readAt = now;
    return kept->bytes;
}

// Fills what both lists share; the caller then adds the CPU share or the bytes.
TopProcess ProcessTable::shownProcess(const platform::ProcessCounters& process) {
    TopProcess shown;
    shown.pid = process.pid;
    shown.startTime = process.startTime;
    shown.own = processes_->own(process.pid);
    shown.name = names_.name(*processes_, process);
    return shown;
}

}  // namespace kelvora
