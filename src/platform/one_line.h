#pragma once

#include <algorithm>
#include <string>

#include "platform/utf8_text.h"

namespace kelvora {

// A reason on one line, for a command-line message: the server's and the
// library's messages may span several and end with a line break, and what
// they quote may hold any control character.
inline std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return platform::escapeForTerminal(text);
}

}  // namespace kelvora
