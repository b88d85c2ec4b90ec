/*
 * Turns the argument list into the one mode the program starts in, and writes the help and version
 * text. One table, options, drives both: chooseLaunchMode asks its entries in order until one
 * returns a mode, and launchHelpText prints the same entries in the same order. The choosers above
 * the table search the whole list, so the order in which options were typed does not matter.
 * Acting on the mode is left to the caller.
 */
#include "cli/launch_mode.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "build_info.h"
#include "cli/history_command.h"

namespace kelvora {

namespace {

std::string orQuestionMark(std::string_view text) { return text.empty() ? "?" : std::string(text); }

bool has(const std::vector<std::string>& arguments, const char* argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

// Serves both spellings, which is why the --dump-raw entry in the table has no chooser; with both
// given, raw wins.
std::optional<LaunchMode> dump(const std::vector<std::string>& arguments) {
    if (has(arguments, "--dump") || has(arguments, "--dump-raw")) return DumpMode{has(arguments, "--dump-raw")};
    return std::nullopt;
}

std::optional<LaunchMode> processes(const std::vector<std::string>& arguments) {
    if (has(arguments, "--processes")) return ProcessesMode{};
    return std::nullopt;
}

// The path is whatever argument follows the first --render-popover. With nothing after it no mode
// is chosen, so the later entries are tried and the start may end up a normal one.
std::optional<LaunchMode> renderPopover(const std::vector<std::string>& arguments) {
    const auto render = std::find(arguments.begin(), arguments.end(), "--render-popover");
    if (render == arguments.end() || render + 1 == arguments.end()) return std::nullopt;
    return RenderPopoverMode{*(render + 1), has(arguments, "--dark")};
}

std::optional<LaunchMode> help(const std::vector<std::string>& arguments) {
    if (has(arguments, "--help")) return HelpMode{};
    return std::nullopt;
}

std::optional<LaunchMode> version(const std::vector<std::string>& arguments) {
    if (has(arguments, "--version")) return VersionMode{};
    return std::nullopt;
}

std::optional<LaunchMode> cloudSchema(const std::vector<std::string>& arguments) {
    if (has(arguments, "--cloud-schema")) return CloudSchemaMode{};
    return std::nullopt;
}

// As in renderPopover, the value is the argument right after the option, and a trailing option
// chooses nothing.
std::optional<LaunchMode> cloudSignIn(const std::vector<std::string>& arguments) {
    const auto signIn = std::find(arguments.begin(), arguments.end(), "--cloud-sign-in");
    if (signIn == arguments.end() || signIn + 1 == arguments.end()) return std::nullopt;
    return CloudSignInMode{*(signIn + 1)};
}

std::optional<LaunchMode> cloudEnroll(const std::vector<std::string>& arguments) {
    const auto enroll = std::find(arguments.begin(), arguments.end(), "--cloud-enroll");
    if (enroll == arguments.end() || enroll + 1 == arguments.end()) return std::nullopt;
    return CloudEnrollMode{*(enroll + 1)};
}

std::optional<LaunchMode> cloudSignOut(const std::vector<std::string>& arguments) {
    if (has(arguments, "--cloud-sign-out")) return CloudSignOutMode{};
    return std::nullopt;
}

// A --since at the end gives no duration, which the command refuses.
std::optional<LaunchMode> history(const std::vector<std::string>& arguments) {
    // Without --history the modifiers count for nothing: a lone --since 7d leaves the start a
    // normal one.
    if (!has(arguments, "--history")) return std::nullopt;
    HistoryMode mode{HistoryCommand::defaultSince, has(arguments, "--json")};
    // Replaces the default only when --since is present, so the empty string tells a missing
    // duration from an omitted option.
    if (const auto since = std::find(arguments.begin(), arguments.end(), "--since"); since != arguments.end())
        mode.since = since + 1 == arguments.end() ? "" : *(since + 1);
    return mode;
}

// The order settles conflicts: for --version --dump the dump entry comes first, so the result is
// DumpMode with raw false. A null chooser marks an argument that picks no mode by itself or that
// another entry's chooser covers.
const std::array options{
    LaunchOption{"--dump", "print one snapshot as JSON, then exit", dump},
    LaunchOption{"--dump-raw", "like --dump, with every temperature sensor read raw", nullptr},
    LaunchOption{"--processes", "print the five processes using the most CPU and the most memory as JSON, then exit",
                 processes},
    LaunchOption{"--render-popover PATH", "draw the popover into a PNG file at PATH, then exit", renderPopover},
    LaunchOption{"--dark", "with --render-popover: the dark appearance", nullptr},
    LaunchOption{"--history", "print the kept history as CSV (time,cpu,memory,...), then exit", history},
    LaunchOption{"--since DURATION", "with --history: from DURATION ago (90m, 24h, 7d; 24h when not given)", nullptr},
    LaunchOption{"--json", "with --history: a JSON array of objects with the same keys", nullptr},
    LaunchOption{"--help", "print this help, then exit", help},
    LaunchOption{"--version", "print the version and build number, then exit", version},
    LaunchOption{"--cloud-schema", "print the SQL that prepares a PostgreSQL server for the cloud link, then exit",
                 cloudSchema},
    LaunchOption{"--cloud-sign-in URI", "sign the cloud link in to the account at URI (password on standard input)",
                 cloudSignIn},
    LaunchOption{"--cloud-enroll URI",
                 "make the account at URI usable with the administrator's one-time password, then sign in "
                 "(passwords on standard input)",
                 cloudEnroll},
    LaunchOption{"--cloud-sign-out", "forget the cloud link's account", cloudSignOut},
    LaunchOption{"-noCloud", "with a normal start: the link runs without the cloud, for this run only", nullptr},
    LaunchOption{"-noHistory", "with a normal start: no history is kept beyond the run, for this run only", nullptr},
};

}  // namespace

std::span<const LaunchOption> launchOptions() { return options; }

LaunchMode chooseLaunchMode(const std::vector<std::string>& arguments) {
    for (const LaunchOption& option : options) {
        // A null function pointer must not be called.
        if (!option.choose) continue;
        if (auto mode = option.choose(arguments)) return *mode;
    }
    // Unknown arguments also end here, without a complaint.
    return NormalMode{};
}

std::string launchHelpText() {
    std::string text = "usage: kelvora [option]\n";
    size_t width = 0;
    // Finds the widest usage first; no size then exceeds width, so the unsigned subtraction below
    // cannot wrap.
    for (const LaunchOption& option : options) width = std::max(width, std::string(option.usage).size());
    for (const LaunchOption& option : options) {
        // --render-popover PATH is the widest at 21 characters, so --dark, with 6, gets 21 - 6 + 2
        // = 17 spaces and the effects line up in one column.
        const std::string usage = option.usage;
        text += "  " + usage + std::string(width - usage.size() + 2, ' ') + option.effect + "\n";
    }
    text +=
        "Without an option, kelvora starts the menu-bar application (one per session: a second start\n"
        "opens the running one's popover). --dump, --processes, --history and --render-popover need no display.\n";
    return text;
}

std::string commandLineVersionText() {
    return "kelvora " + orQuestionMark(build_info::version) + " (" + orQuestionMark(build_info::buildNumber) + ")";
}

}  // namespace kelvora
