/*
 * Finds a readable name for a process and remembers it. name() first renews the application
 * listing if it is due, then answers from named_ or goes through lookUp(), which tries the
 * installed application, the command and the kernel's short name in turn, and ends with the pid.
 * Each candidate passes through shown(), and an empty result means the next one is tried. The
 * listing fills two maps, by full path and by base name, and renewing it also drops the remembered
 * names.
 */
#include "readers/process_names.h"

#include <array>
#include <cctype>
#include <string_view>

#include "platform/utf8_text.h"

namespace kelvora {

namespace {

// Trailing slashes go first, so "/opt/tool/" gives "tool"; a path of slashes alone gives an empty
// name, which callers skip.
std::string_view baseName(std::string_view path) {
    while (path.ends_with('/')) path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Programs that start other programs: an entry that runs one of them names
// its script, not every process of that program.
bool isLauncher(std::string_view base) {
    // Without its version: python3.11 is python.
    while (!base.empty() && (std::isdigit(static_cast<unsigned char>(base.back())) || base.back() == '.'))
        base.remove_suffix(1);
    constexpr std::array launchers{"sh",   "bash", "dash", "zsh", "env",  "flatpak", "snap",     "python",
                                   "perl", "ruby", "java", "gjs", "node", "wine",    "xdg-open", "gtk-launch"};
    for (const std::string_view launcher : launchers)
        if (base == launcher) return true;
    return false;
}

// The command as typed: the first argument, or a rewritten command line's first word.
std::string_view commandOf(const platform::ProcessIdentity& identity) {
    std::string_view command = identity.firstArgument;
    if (identity.singleArgument) {
        // "sshd: user@pts/0" and the like
        command = command.substr(0, command.find(' '));
        // The example above is cut to "sshd:" at the space and then to "sshd" here.
        if (command.ends_with(':')) command.remove_suffix(1);
    }
    return baseName(command);
}

}  // namespace

ProcessNames::ProcessNames(std::shared_ptr<platform::InstalledApplications> applications, Clock clock)
    : applications_(std::move(applications)), clock_(std::move(clock)) {}

// Replacing single bytes after decoding cannot damage a longer character, since all bytes of a
// multi-byte UTF-8 character are 0x80 or above.
std::string ProcessNames::shown(std::string_view bytes) {
    std::string text = platform::decodeUTF8Lossy(bytes);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.size() > longestName) {
        // text[end] is the first byte to be dropped. If a three-byte character starts at byte 62,
        // end moves from 64 to 62 and the whole character goes.
        size_t end = longestName;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
        text.resize(end);
    }
    return text;
}

void ProcessNames::relistIfDue() {
    const auto now = clock_();
    if (listedAt_ && now - *listedAt_ < relistAfter) return;
    // Set even when there is no application source, so that an empty listing also waits its full
    // time.
    listedAt_ = now;
    byPath_.clear();
    byBase_.clear();
    named_.clear();  // an application installed or removed meanwhile names its processes anew
    if (!applications_) return;
    for (const auto& application : applications_->list()) {
        const std::string base(baseName(application.program));
        // Launchers enter neither map, so a script run by python is not given the name of some
        // application started through python.
        if (base.empty() || isLauncher(base)) continue;
        // try_emplace keeps the first entry when several applications share a program.
        if (application.program.starts_with('/')) byPath_.try_emplace(application.program, application.name);
        byBase_.try_emplace(base, application.name);
    }
}

// Full paths are tried before base names, as the closer match, and within each the executable
// comes before the command. Empty strings match nothing.
std::optional<std::string> ProcessNames::applicationOf(const platform::ProcessIdentity& identity) {
    for (const std::string_view path :
         {std::string_view(identity.executable), std::string_view(identity.firstArgument)})
        if (const auto found = byPath_.find(path); !path.empty() && found != byPath_.end()) return found->second;
    for (const std::string_view base : {baseName(identity.executable), commandOf(identity)})
        if (const auto found = byBase_.find(base); !base.empty() && found != byBase_.end()) return found->second;
    return std::nullopt;
}

std::string ProcessNames::name(platform::ProcessList& processes, const platform::ProcessCounters& process) {
    relistIfDue();
    // The start time keeps a reused pid from getting the name of the process that had it before.
    Named key{process.pid, process.startTime, process.command};
    if (const auto found = named_.find(key); found != named_.end()) return found->second;
    std::string shownName = lookUp(processes, process);
    named_.emplace(std::move(key), shownName);
    return shownName;
}

std::string ProcessNames::lookUp(platform::ProcessList& processes, const platform::ProcessCounters& process) {
    const platform::ProcessIdentity identity = processes.identity(process.pid);
    if (auto application = applicationOf(identity)) {
        if (auto text = shown(*application); !text.empty()) return text;
    }
    if (auto command = shown(commandOf(identity)); !command.empty()) return command;
    if (auto command = shown(process.command); !command.empty()) return command;
    // The pid is the last resort that keeps the name from being empty.
    return "PID " + std::to_string(process.pid);
}

}  // namespace kelvora
