#pragma once

#include <filesystem>

namespace kelvora::platform {

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, otherwise ~/.config.
std::filesystem::path xdgConfigHome();

// The user's data folder: $XDG_DATA_HOME when it is an absolute path,
// otherwise ~/.local/share.
std::filesystem::path xdgDataHome();

// The user's state folder: $XDG_STATE_HOME when it is an absolute path,
// otherwise ~/.local/state.
std::filesystem::path xdgStateHome();

}  // namespace kelvora::platform
