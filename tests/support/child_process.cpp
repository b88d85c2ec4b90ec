/*
 * Starts a program with posix_spawn and gathers what it prints into output_. The constructor wires
 * up either a pseudo-terminal or two pipes and leaves the parent's reading end in out_. The
 * waiting methods turn their time limit into one deadline and call readSome until it is reached;
 * they all append to the same output_, so text read by one is still there for the next. wait reaps
 * the child and sets pid_ to -1, which tells the destructor that nothing is left to kill.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string_view>

#include <spawn.h>

extern char** environ;

namespace kelvora::testing {

namespace {

using Clock = std::chrono::steady_clock;

// "LANG=C" gives "LANG"; without an '=' find returns npos and the whole string is the name. The
// view points into the caller's string.
std::string_view nameOf(std::string_view variable) { return variable.substr(0, variable.find('=')); }

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, const Options& options) {
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.terminal) {
        // A session of its own whose controlling terminal is the pty, opened after setsid.
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
            if (terminal >= 0) ::close(terminal);
            return;
        }
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        // File actions run in the order added, so descriptor 0 must be open before it is copied to
        // 1 and 2. O_NOCTTY is left out here so that the new session takes this terminal as its
        // controlling one.
        posix_spawn_file_actions_addopen(&actions, 0, ::ptsname(terminal), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        out[0] = terminal;
    } else {
        // Close-on-exec keeps the child from inheriting the parent's ends: holding the write end
        // of its own input, it would never see that input end. The copies dup2 makes at 0, 1 and 2
        // do not carry the flag.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (::pipe2(in, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env;
    if (!options.systemBus) env.emplace_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/kelvora-test-bus");
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    // The given variables are in env already, so an inherited one of the same name is skipped:
    // with "LANG=C" given, an inherited "LANG=de" is dropped. A name in unset blocks only the
    // inherited variable, not one given in the environment option.
    for (char** e = environ; *e; ++e) {
        bool overridden = false;
        for (const auto& given : env) overridden = overridden || nameOf(given) == nameOf(*e);
        for (const auto& name : options.unset) overridden = overridden || name == nameOf(*e);
        if (!overridden) env.emplace_back(*e);
    }
    // Pointers are taken only once env is complete, as a growing vector would move its strings and
    // leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // args[0] is used as a path, with no search of PATH. Failure comes back as the return value.
    if (posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    out_ = out[0];
    // The terminal uses one descriptor for both directions and has no pipe ends to close. With
    // pipes the parent must drop its own copy of out[1], or reading would never reach the end of
    // the output.
    if (options.terminal) return;
    ::close(out[1]);
    ::close(in[0]);
    // Small enough for the pipe's buffer, so writing it never waits on the child.
    if (!options.input.empty() && ::write(in[1], options.input.data(), options.input.size()) < 0) {
        ::kill(pid_, SIGKILL);  // it would wait for input that never comes
    }
    ::close(in[1]);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed child, so no zombie stays behind.
        wait();
    }
    if (out_ >= 0) ::close(out_);
}

std::optional<std::string> ChildProcess::waitForLine(const std::regex& pattern, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Scans from the start of the output each time, so a line read earlier still matches. A
        // last line without its newline sets eof and is passed over until the rest arrives.
        std::istringstream lines(output_);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!lines.eof() && std::regex_match(line, m, pattern)) return m[1].str();
        }
        if (!readSome(deadline)) return std::nullopt;
    }
}

bool ChildProcess::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
        if (!readSome(deadline)) return false;
    }
    return true;
}

void ChildProcess::type(const std::string& text) {
    if (::write(out_, text.data(), text.size()) != ssize_t(text.size())) ::kill(pid_, SIGKILL);
}

void ChildProcess::readFor(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    while (readSome(deadline)) {
    }
}

int ChildProcess::finish(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Reading while waiting keeps a talkative child from blocking on a full pipe.
    while (readSome(deadline)) {
    }
    if (Clock::now() >= deadline) ::kill(pid_, SIGKILL);
    return wait();
}

void ChildProcess::terminate() { ::kill(pid_, SIGTERM); }

// Does at most one read, of up to 4096 bytes. False covers the deadline, the end of the output and
// a read error alike.
bool ChildProcess::readSome(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{out_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    output_.append(chunk, size_t(n));
    return true;
}

int ChildProcess::wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137, as a shell reports
    // it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace kelvora::testing
