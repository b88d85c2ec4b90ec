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
// Prints the SQL that prepares a PostgreSQL server for the cloud link.
struct CloudSchemaMode {};
struct NormalMode {};

using LaunchMode = std::variant<DumpMode, RenderPopoverMode, CloudSchemaMode, NormalMode>;

LaunchMode chooseLaunchMode(const std::vector<std::string>& arguments);

}  // namespace kelvora
