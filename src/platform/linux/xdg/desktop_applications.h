#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_list.h"

namespace kelvora::platform {

// The applications whose desktop entries lie in the applications folders of
// $XDG_DATA_HOME and $XDG_DATA_DIRS. A user's entry hides a system one of the
// same file name, as the menus do; hidden entries and other types are left out.
// Bounded: at most maxEntries, files of at most 64 KiB, two folder levels deep.
class DesktopApplications final : public InstalledApplications {
public:
    static constexpr size_t maxEntries = 4096;

    DesktopApplications();  // the folders from the environment
    explicit DesktopApplications(std::vector<std::filesystem::path> folders);

    std::vector<InstalledApplication> list() override;

    // The program an Exec value starts: its first argument after the quoting
    // rules, past an "env" and its NAME=value settings. Absent when malformed.
    static std::optional<std::string> program(const std::string& exec);

private:
    std::vector<std::filesystem::path> folders_;
};

}  // namespace kelvora::platform
