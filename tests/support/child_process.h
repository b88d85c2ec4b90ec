#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>

extern char** environ;

namespace kelvora::testing {

// A child process whose stdout and stderr come back through one pipe, killed
// when it goes away.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        // Set (a value) or removed (none) in the child's copy of this environment.
        using Environment = std::map<std::string, std::optional<std::string>>;
        Environment environment;
        // Written to its standard input, which is then closed.
        std::string input;
    };

    explicit ChildProcess(std::vector<std::string> argv, const Options& options = {}) {
        int out[2];
        int in[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (::pipe2(in, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> env;
        for (const auto& [name, value] : options.environment) {
            if (value) env.push_back(name + "=" + *value);
        }
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            const std::string name(entry.substr(0, entry.find('=')));
            if (!options.environment.contains(name)) env.emplace_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        // Short inputs (a password line) fit the pipe, so this never blocks.
        if (!options.input.empty() && ::write(in[1], options.input.data(), options.input.size()) < 0) {
            ::kill(pid_, SIGKILL);
        }
        ::close(in[1]);
        out_ = out[0];
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) ::close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Everything it printed so far.
    const std::string& output() const { return output_; }

    // Reads until the output holds a full line matching `pattern`, or the time
    // is up; the line's first group.
    std::optional<std::string> waitForLine(const std::regex& pattern, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            std::istringstream lines(output_);
            for (std::string line; std::getline(lines, line);) {
                std::smatch m;
                if (!lines.eof() && std::regex_match(line, m, pattern)) return m[1].str();
            }
            if (!readSome(deadline)) return std::nullopt;
        }
    }

    // Reads what it prints for the given time (or until it closes its output).
    void readFor(std::chrono::milliseconds duration) {
        const auto deadline = Clock::now() + duration;
        while (readSome(deadline)) {
        }
    }

    // Waits for the process to end (killing it after the timeout); its exit status.
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = Clock::now() + timeout;
        while (readSome(deadline)) {
        }
        if (Clock::now() >= deadline) ::kill(pid_, SIGKILL);
        return wait();
    }

    void terminate() const { ::kill(pid_, SIGTERM); }

private:
    bool readSome(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{out_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return false;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return false;
        output_.append(chunk, size_t(n));
        return true;
    }

    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

}  // namespace kelvora::testing
