/*
 * Writes and reads small parts of desktop entry text. execArgument builds one argument in two
 * passes, quoting first and escaping second, while value scans a whole entry line by line for a
 * key. The two are not inverses: value hands back what follows the equals sign with its quotes and
 * escapes still in place.
 */
#include "platform/linux/xdg/desktop_entry.h"

#include <sstream>

namespace kelvora::platform::desktop_entry {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string execArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        // The second pass doubles each backslash added here: a$b becomes "a\$b" and leaves as
        // "a\\$b", and a single backslash in the argument ends as four.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The string-value escapes apply to the quoted argument as a whole.
    std::string escaped;
    for (char c : quoted) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> value(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other header switches the group off, so the same key in a later group is not
            // picked up.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos) continue;
        // The first match wins, and only the first equals sign splits: Exec=a=b yields a=b.
        if (trimmed(line.substr(0, equals)) == key) return trimmed(line.substr(equals + 1));
    }
    return std::nullopt;
}

}  // namespace kelvora::platform::desktop_entry
