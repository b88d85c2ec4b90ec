#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kelvora::testing {

// Open descriptors but timerfds: a dropped client's hello deadline holds one
// for its 5 seconds, which is bounded by design.
inline int descriptorsOf(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable).string() != "anon_inode:[timerfd]") ++count;
    }
    return count;
}

// A number from the process's status file ("VmRSS" in KiB, "Threads"); -1 when absent.
inline long statusFigure(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
    }
    return -1;
}

inline long residentKiB(pid_t pid) { return statusFigure(pid, "VmRSS"); }
inline long threadsOf(pid_t pid) { return statusFigure(pid, "Threads"); }

// CPU time the process's threads have used, in seconds, to the nanosecond
// (the scheduler's own count; the clock ticks of /proc/PID/stat are 10 ms,
// too coarse for an idle minute). A thread that ended takes its time with it.
inline double cpuSecondsOf(pid_t pid) {
    double nanoseconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double onCpu = 0;
        if (schedstat >> onCpu) nanoseconds += onCpu;
    }
    return nanoseconds / 1e9;
}

}  // namespace kelvora::testing
