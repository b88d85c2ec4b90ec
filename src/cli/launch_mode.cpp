#include "cli/launch_mode.h"

#include <algorithm>

namespace kelvora {

LaunchMode chooseLaunchMode(const std::vector<std::string>& arguments) {
    auto has = [&](const char* a) { return std::find(arguments.begin(), arguments.end(), a) != arguments.end(); };
    if (has("--dump") || has("--dump-raw")) return DumpMode{has("--dump-raw")};
    auto render = std::find(arguments.begin(), arguments.end(), "--render-popover");
    if (render != arguments.end() && render + 1 != arguments.end()) return RenderPopoverMode{*(render + 1), has("--dark")};
    if (has("--cloud-schema")) return CloudSchemaMode{};
    auto signIn = std::find(arguments.begin(), arguments.end(), "--cloud-sign-in");
    if (signIn != arguments.end() && signIn + 1 != arguments.end()) return CloudSignInMode{*(signIn + 1)};
    if (has("--cloud-sign-out")) return CloudSignOutMode{};
    return NormalMode{};
}

}  // namespace kelvora
