#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/process_list.h"

namespace kelvora {

// The name a process is shown by: its installed application's name when the
// program it runs is one that a desktop entry starts, else the base name of
// its command, else the kernel's short name (kernel threads), else its pid.
// Always valid UTF-8 on one line, never empty. A process's name is looked up
// once per listing of the applications, not at every read.
class ProcessNames {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The installed applications are listed again at most this often.
    static constexpr std::chrono::seconds relistAfter{60};
    static constexpr size_t longestName = 64;  // bytes, cut at a character

    ProcessNames(std::shared_ptr<platform::InstalledApplications> applications, Clock clock);

    std::string name(platform::ProcessList& processes, const platform::ProcessCounters& process);

    // The shown form of bytes from the machine: lossy UTF-8, control characters as spaces, trimmed, cut.
    static std::string shown(std::string_view bytes);

private:
    void relistIfDue();
    std::optional<std::string> applicationOf(const platform::ProcessIdentity& identity);
    std::string lookUp(platform::ProcessList& processes, const platform::ProcessCounters& process);

    // A process keeps its name while it runs the same command: one that runs
    // another program has another short name.
    struct Named {
        int32_t pid;
        uint64_t startTime;
        std::string command;
        auto operator<=>(const Named&) const = default;
    };

    std::shared_ptr<platform::InstalledApplications> applications_;
    Clock clock_;
    std::map<std::string, std::string, std::less<>> byPath_;  // absolute program → name
    std::map<std::string, std::string, std::less<>> byBase_;  // program's base name → name
    std::optional<std::chrono::steady_clock::time_point> listedAt_;
    std::map<Named, std::string> named_;  // since the last listing
};

}  // namespace kelvora
