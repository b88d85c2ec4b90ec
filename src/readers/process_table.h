#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process_list.h"
#include "readers/process_names.h"

namespace kelvora {

struct TopProcess {
    int32_t pid = 0;
    uint64_t startTime = 0;
    std::string name;
    bool own = false;    // the user's own: it may be ended
    double cpu = 0;      // cores over the last interval (1.0: one core busy)
    uint64_t bytes = 0;  // proportional set size where readable, else resident

    bool operator==(const TopProcess&) const = default;
};

struct TopProcesses {
    std::vector<TopProcess> cpu;     // most first
    std::vector<TopProcess> memory;  // most first
};

// The processes using the most CPU and the most memory. Counters are kept per
// process (pid and start time) from one read to the next, so a pid handed out
// again starts afresh instead of giving a share that was never used.
class ProcessTable {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr size_t shown = 5;
    // A proportional set is read again when the resident set has moved by more
    // than 1/64 since, or after this long: reading one walks the process's
    // page tables, milliseconds for a large process, and the five largest
    // would be most of an open popover's cost if read every few samples.
    static constexpr std::chrono::seconds proportionalKeptFor{60};

    ProcessTable(std::shared_ptr<platform::ProcessList> processes,
                 std::shared_ptr<platform::InstalledApplications> applications,
                 Clock clock = std::chrono::steady_clock::now);

    // Reads every process. The CPU list covers the time since the previous
    // read and is empty at the first.
    TopProcesses sample();

    platform::ProcessList& processes() { return *processes_; }

private:
    std::vector<TopProcess> busiest(double seconds);
    std::vector<TopProcess> largest();
    TopProcess shownProcess(const platform::ProcessCounters& process);
    uint64_t memoryOf(const platform::ProcessCounters& process, std::chrono::steady_clock::time_point now);

    std::shared_ptr<platform::ProcessList> processes_;
    ProcessNames names_;
    Clock clock_;
    std::vector<platform::ProcessCounters> current_;   // sorted by pid
    std::vector<platform::ProcessCounters> previous_;  // sorted by pid
    std::vector<uint64_t> ticks_;                      // of each current process since the previous read
    std::vector<uint32_t> order_;
    struct Proportional {
        int32_t pid;
        uint64_t startTime;
        uint64_t bytes;     // the proportional set, or the resident one where it cannot be read
        uint64_t resident;  // when it was read
        std::chrono::steady_clock::time_point readAt;
    };
    std::vector<Proportional> proportional_;  // of the processes lately among the largest
    std::chrono::steady_clock::time_point readAt_;
    bool read_ = false;
};

}  // namespace kelvora
