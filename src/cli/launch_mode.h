#pragma once

#include <string>
#include <variant>
#include <vector>

namespace kelvora {

// The one choice made at start, from the whole argument list (program path included).
struct DumpMode {
    bool raw = false;
};
struct RenderPopoverMode {
    std::string path;
    bool dark = false;
};
struct NormalMode {};

using LaunchMode = std::variant<DumpMode, RenderPopoverMode, NormalMode>;

LaunchMode chooseLaunchMode(const std::vector<std::string>& arguments);

}  // namespace kelvora
