#pragma once

#include <optional>
#include <span>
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
struct HelpMode {};
struct VersionMode {};
// Prints the SQL that prepares a PostgreSQL server for the cloud link.
struct CloudSchemaMode {};
// Signs the cloud link in to an account (the password comes on standard input), or out.
struct CloudSignInMode {
    std::string connection;
};
// Makes an account usable (the one-time password, then the account password,
// come on standard input), then signs in to it.
struct CloudEnrollMode {
    std::string connection;
};
struct CloudSignOutMode {};
struct NormalMode {};

using LaunchMode = std::variant<DumpMode, RenderPopoverMode, HelpMode, VersionMode, CloudSchemaMode, CloudSignInMode,
                                CloudEnrollMode, CloudSignOutMode, NormalMode>;

// One argument the program knows: how it is written, what it does, and the
// mode it chooses when it decides the start (none for a modifier like --dark).
struct LaunchOption {
    const char* usage;
    const char* effect;
    std::optional<LaunchMode> (*choose)(const std::vector<std::string>& arguments);
};

// In the order they are tried; the first that chooses decides, and without
// any the start is a normal one.
std::span<const LaunchOption> launchOptions();

LaunchMode chooseLaunchMode(const std::vector<std::string>& arguments);

// The lines --help prints: the options in their order, then the normal start.
std::string launchHelpText();

// The line --version prints: "kelvora 1.2.0 (34)"; a part that is missing shows as "?".
std::string commandLineVersionText();

}  // namespace kelvora
