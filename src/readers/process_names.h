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
// Always valid UTF-8 on one line, never empty.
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
    std::optional<std::string> applicationOf(const platform::ProcessIdentity& identity);

    std::shared_ptr<platform::InstalledApplications> applications_;
    Clock clock_;
    std::map<std::string, std::string, std::less<>> byPath_;  // absolute program → name
    std::map<std::string, std::string, std::less<>> byBase_;  // program's base name → name
    std::optional<std::chrono::steady_clock::time_point> listedAt_;
};

}  // namespace kelvora
