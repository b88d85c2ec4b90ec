#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// CPU time the process has used (user and system, all its threads), in seconds.
inline double cpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are plain.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::stod(field);
        if (index == 15) break;
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

}  // namespace kelvora::testing
