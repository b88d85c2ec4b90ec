/*
 * Resolves the per-user base folders along one path: an absolute environment value wins, otherwise
 * the default is joined to the home folder, and no folder is created or checked for existence.
 */
#include "platform/linux/xdg/xdg_config_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kelvora::platform {

namespace {

std::filesystem::path homeFolder() {
    // An empty HOME counts as unset and falls through to the user database.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The entry's strings live in buffer, so pw_dir has to be copied into the returned path before
    // buffer is destroyed.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// Relative values are invalid by the base-directory rules and are ignored.
std::filesystem::path baseFolder(const char* variable, const std::filesystem::path& underHome) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    return homeFolder() / underHome;
}

}  // namespace

std::filesystem::path xdgConfigHome() { return baseFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path xdgDataHome() { return baseFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path xdgStateHome() { return baseFolder("XDG_STATE_HOME", ".local/state"); }

}  // namespace kelvora::platform
