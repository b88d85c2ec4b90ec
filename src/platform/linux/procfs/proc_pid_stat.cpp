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
    std::string_view rest = text.substr(close + 1);
    int number = 2;
    bool complete = false;
    while (!rest.empty() && !complete) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        auto end = rest.find_first_of(" \n");
        const std::string_view field = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++number;
        switch (number) {
            case 3:
                if (field.size() != 1) return std::nullopt;
                stat.state = field.front();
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
    if (!complete) return std::nullopt;
    return stat;
}

}  // namespace kelvora::platform
