/*
 * Works out the configuration folder from the environment, with the password database and then "/"
 * standing in for a missing HOME; nothing is created on disk.
 */
#include "platform/linux/desktop/xdg_config_home.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace kelvora::platform {

namespace {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // pw_dir points into this buffer, so it is copied into the returned path before the buffer
    // goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

}  // namespace

std::filesystem::path xdgConfigHome() {
    // Relative values are invalid by the base-directory rules and are ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
    return homeFolder() / ".config";
}

}  // namespace kelvora::platform
