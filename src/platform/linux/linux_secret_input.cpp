#include <unistd.h>

#include <iostream>

#include <termios.h>

#include "platform/secret_input.h"

namespace kelvora::platform {

namespace {

// Echo off for as long as it lives, when standard input is a terminal.
class EchoOff {
public:
    EchoOff() {
        if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (!active_) return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        std::cerr << '\n';  // the line end the user typed was not shown
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

bool secretInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<std::string> readSecretLine(const std::string& prompt) {
    // Echo goes off before the prompt shows: what is typed after it, even at
    // once, is neither echoed nor flushed away by the switch.
    const EchoOff quiet;
    if (!prompt.empty() && secretInputIsTerminal()) std::cerr << prompt << std::flush;
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace kelvora::platform
