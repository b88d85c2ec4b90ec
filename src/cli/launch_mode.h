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
// Signs the cloud link in to an account (the password comes on standard input), or out.
struct CloudSignInMode {
    std::string connection;
};
struct CloudSignOutMode {};
struct NormalMode {};

using LaunchMode =
    std::variant<DumpMode, RenderPopoverMode, CloudSchemaMode, CloudSignInMode, CloudSignOutMode, NormalMode>;

LaunchMode chooseLaunchMode(const std::vector<std::string>& arguments);

}  // namespace kelvora
