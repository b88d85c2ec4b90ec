#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace kelvora::testing {

// A child process whose stdout and stderr come back through one pipe, or
// through the pseudo-terminal that is all three of its standard streams. Unless
// told otherwise it runs with no reachable system bus, so nothing it does is
// advertised beyond this machine. It is killed when this goes away.
class ChildProcess {
public:
    struct Options {
        std::string input;                     // standard input, then its end
        std::vector<std::string> environment;  // NAME=value, over the inherited ones
        std::vector<std::string> unset;        // inherited variables it does not get
        bool systemBus = false;                // keeps the inherited system bus (a private namespace's)
        // Its own pseudo-terminal, as where a user types (then see type; input is not used).
        bool terminal = false;
    };

    explicit ChildProcess(std::vector<std::string> argv) : ChildProcess(std::move(argv), Options{}) {}
    ChildProcess(std::vector<std::string> argv, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

    // Reads until the output holds a full line matching `pattern`, or the time
    // is up; the line's first group.
    std::optional<std::string> waitForLine(const std::regex& pattern, std::chrono::milliseconds timeout);

    // Reads until the output holds text, or the time is up.
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout);
    // Types text on its terminal (Options::terminal).
    void type(const std::string& text);

    // Reads what it prints for the given time, or until it closes its output.
    void readFor(std::chrono::milliseconds duration);

    // Waits for the process to end (killing it after the timeout); its exit status.
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    void terminate();

private:
    bool readSome(std::chrono::steady_clock::time_point deadline);
    int wait();

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

}  // namespace kelvora::testing
