#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::platform {

// One process as its counters stood when it was read. A process is the pair
// of its pid and its start time: a pid the kernel hands out again is another process.
struct ProcessCounters {
    int32_t pid = 0;
    uint64_t startTime = 0;      // clock ticks after boot
    uint64_t cpuTicks = 0;       // user and system time, in clock ticks
    uint64_t residentBytes = 0;  // resident set
    std::string command;         // the kernel's short name of it, bytes as given
};

// What names a process beyond its short name: the program it runs and its first argument.
struct ProcessIdentity {
    std::string executable;  // the program file's path, or empty where it cannot be read
    std::string firstArgument;
    bool singleArgument = false;  // the command line is one argument (programs that rewrite it)
};

// How a signal to a process ended.
enum class SignalOutcome { sent, refused, gone };

// A process held by pid and start time, so that a signal goes to the process
// that was shown even when its pid has been handed out again since.
class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;
    virtual SignalOutcome signal(int number) = 0;
    // False once it has exited (a zombie has exited).
    virtual bool running() = 0;
};

// The machine's processes, as far as this user may see them.
class ProcessList {
public:
    virtual ~ProcessList() = default;

    // Every process that could be read, into processes (its buffers are reused).
    // A process that exits while being read is left out.
    virtual void read(std::vector<ProcessCounters>& processes) = 0;
    // Whether the process with this pid is the user's own, which the user may
    // end, as it stands now: a process can change hands while it runs.
    virtual bool own(int32_t pid) = 0;
    virtual uint64_t ticksPerSecond() const = 0;
    // The proportional set size, absent where it cannot be read.
    virtual std::optional<uint64_t> proportionalBytes(int32_t pid) = 0;
    virtual ProcessIdentity identity(int32_t pid) = 0;
    // The process with this pid and start time; one that is gone (or is
    // another by now) gives a handle whose signal reports gone.
    virtual std::unique_ptr<ProcessHandle> open(int32_t pid, uint64_t startTime) = 0;
};

// An installed application's desktop entry: the program its Exec line starts, and its name.
struct InstalledApplication {
    std::string program;  // as written: an absolute path or a bare name
    std::string name;
};

class InstalledApplications {
public:
    virtual ~InstalledApplications() = default;
    virtual std::vector<InstalledApplication> list() = 0;
};

}  // namespace kelvora::platform
