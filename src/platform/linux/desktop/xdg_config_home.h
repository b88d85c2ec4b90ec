#pragma once

#include <filesystem>

namespace kelvora::platform {

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, otherwise ~/.config.
std::filesystem::path xdgConfigHome();

}  // namespace kelvora::platform
