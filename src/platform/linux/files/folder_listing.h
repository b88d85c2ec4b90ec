#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/files/sysroot.h"

namespace kelvora::platform {

// The names in a folder that changes only when a device comes or goes (the
// cards under /sys/class/drm, the supplies under /sys/class/power_supply),
// listed again at most once a minute: sysfs folders tell no watcher about new
// devices, and listing on every sample costs more than the reads it leads to.
// Listing a folder reads no device attribute, so it wakes nothing.
class FolderListing {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds relistAfter{60};

    FolderListing(const Sysroot& root, std::string machinePath, Clock clock);

    // Sorted; empty while the folder is missing.
    const std::vector<std::string>& names();

private:
    Sysroot root_;
    std::string machinePath_;
    Clock clock_;
    std::vector<std::string> names_;
    std::optional<std::chrono::steady_clock::time_point> listedAt_;
};

}  // namespace kelvora::platform
