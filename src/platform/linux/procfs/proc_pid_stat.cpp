#include "platform/linux/procfs/proc_pid_stat.h"

#include <charconv>

namespace kelvora::platform {

namespace {

bool parseNumber(std::string_view field, auto& value) {
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size();
}

}  // namespace

std::optional<ProcPidStat> ProcPidStat::parse(std::string_view text) {
    const auto open = text.find(" (");
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 1) return std::nullopt;
    ProcPidStat stat;
    if (!parseNumber(text.substr(0, open), stat.pid) || stat.pid <= 0) return std::nullopt;
    stat.command = text.substr(open + 2, close - open - 2);

    // Fields after the name, numbered as proc(5) numbers them: 3 is the state.
    // Scanned a character at a time: a search for either of two characters
    // costs a call per character, most of a read of every process.
    const char* at = text.data() + close + 1;
    const char* const end = text.data() + text.size();
    bool complete = false;
    for (int number = 3; !complete; ++number) {
        while (at != end && *at == ' ') ++at;
        const char* const start = at;
        while (at != end && *at != ' ' && *at != '\n') ++at;
        const std::string_view field(start, static_cast<size_t>(at - start));
        if (field.empty()) return std::nullopt;  // the line ended early
        switch (number) {
            case 3:
                if (field.size() != 1) return std::nullopt;
                stat.state = field.front();
                break;
            case 9:
                if (!parseNumber(field, stat.flags)) return std::nullopt;
                break;
            case 14:
                if (!parseNumber(field, stat.userTicks)) return std::nullopt;
                break;
            case 15:
                if (!parseNumber(field, stat.systemTicks)) return std::nullopt;
                break;
            case 22:
                if (!parseNumber(field, stat.startTime)) return std::nullopt;
                break;
            case 24:
                if (!parseNumber(field, stat.residentPages)) return std::nullopt;
                complete = true;
                break;
            default: break;
        }
    }
    return stat;
}

}  // namespace kelvora::platform
