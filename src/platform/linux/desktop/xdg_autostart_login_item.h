#pragma once

#include <filesystem>
#include <string>

#include "platform/login_item.h"

namespace kelvora::platform {

// A login item kept as an XDG autostart entry. The entry is ours when it
// carries our bundle identifier; it is enabled when it is ours and switched
// off neither by Hidden=true nor by X-GNOME-Autostart-enabled=false (the
// desktops' ways of switching an entry off).
class XdgAutostartLoginItem final : public LoginItem {
public:
    XdgAutostartLoginItem(std::filesystem::path entry, std::filesystem::path executable, std::string bundleIdentifier);

    bool isEnabled() const override;
    // Writes the entry (atomically), replacing whatever the file held.
    bool registerItem() override;
    // Removes the entry when it is ours; a file of another origin is left alone.
    bool unregisterItem() override;

    // The entry registerItem writes.
    std::string entryText() const;
    const std::filesystem::path& entryPath() const { return entry_; }

private:
    bool isOurs(const std::string& text) const;

    std::filesystem::path entry_;
    std::filesystem::path executable_;
    std::string bundleIdentifier_;
};

// The path of the program a process runs, read from its /proc/<pid>/exe link.
// A program replaced since it started (as a package upgrade does) reads as
// "<path> (deleted)": the installed path is the one without that suffix.
// Empty when the link cannot be read.
std::filesystem::path installedExecutable(const std::filesystem::path& processLink = "/proc/self/exe");

}  // namespace kelvora::platform
