/*
 * Turns stored history rows into CSV or JSON text. run reads the duration, opens the database for
 * reading, fetches the rows from that long before now and hands them to csv or json, which share
 * the order of keys and figures so that both forms carry the same columns. A bad duration, or an
 * error logged while opening, ends with status 1 and nothing on out.
 */
#include "cli/history_command.h"

#include <array>
#include <charconv>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/logger.h"
#include "platform/one_line.h"

namespace kelvora {

namespace {

// Beyond what any file keeps; also keeps the seconds far from overflowing.
constexpr int64_t longestDays = 100000;

// Position matters: keys[0] is the row's time and keys[i + 1] names figures(row)[i], so an entry
// added or moved here must be changed in figures too.
constexpr std::array keys{"time",           "cpu",   "memory",      "gpu",       "cpuTemperature",
                          "gpuTemperature", "power", "networkDown", "networkUp", "diskFree"};

std::array<std::optional<double>, 9> figures(const platform::HistoryRow& row) {
    return {row.cpu,   row.memory,      row.gpu,       row.cpuTemperature, row.gpuTemperature,
            row.power, row.networkDown, row.networkUp, row.diskFree};
}

std::string isoTime(int64_t seconds) { return formatIso8601(TimePoint(std::chrono::seconds(seconds))); }

// The shortest text that reads back as the same number, never in exponent form.
std::string decimal(double value) {
    // Fixed form needs room: the largest double has 309 digits before the point and the smallest
    // take some 325 characters, so 400 holds a finite value of either kind.
    std::array<char, 400> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return error == std::errc() ? std::string(text.data(), end) : std::string();
}

// The command's one line for a file that cannot be read.
struct ErrorLines final : platform::Logger {
    explicit ErrorLines(std::ostream& err) : err(err) {}
    void error(const std::string& line) override {
        err << "kelvora: " << oneLine(line) << '\n';
        ++said;
    }
    std::ostream& err;
    int said = 0;
};

}  // namespace

std::optional<std::chrono::seconds> HistoryCommand::parseDuration(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    int64_t count = 0;
    // The last character is the unit and the number must fill all before it: "90m" gives 90 * 60 =
    // 5400 seconds, while "1.5h" stops at the point and is refused.
    const char* last = text.data() + text.size() - 1;
    const auto [end, error] = std::from_chars(text.data(), last, count);
    if (error != std::errc() || end != last || count < 1 || text.front() == '+') return std::nullopt;
    int64_t unit = 0;
    switch (*last) {
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 86400; break;
        default: return std::nullopt;
    }
    // Divides the limit instead of multiplying the count, which could overflow: for hours the
    // limit is 100000 * 86400 / 3600 = 2400000.
    if (count > longestDays * 86400 / unit) return std::nullopt;
    return std::chrono::seconds(count * unit);
}

std::string HistoryCommand::csv(const std::vector<platform::HistoryRow>& rows) {
    std::string text;
    for (const char* key : keys) text += std::string(text.empty() ? "" : ",") + key;
    text += '\n';
    for (const platform::HistoryRow& row : rows) {
        text += isoTime(row.time);
        for (const std::optional<double>& value : figures(row)) {
            text += ',';
            // An absent or non-finite figure leaves its field empty but keeps the comma, so the
            // later columns stay in place.
            if (value && std::isfinite(*value)) text += decimal(*value);
        }
        text += '\n';
    }
    return text;
}

std::string HistoryCommand::json(const std::vector<platform::HistoryRow>& rows) {
    // ordered_json keeps the order of insertion, so time comes first; the plain type would sort
    // the keys.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const platform::HistoryRow& row : rows) {
        nlohmann::ordered_json object;
        object[keys[0]] = isoTime(row.time);
        const auto values = figures(row);
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] && std::isfinite(*values[i])) {
                object[keys[i + 1]] = *values[i];
            } else {
                object[keys[i + 1]] = nullptr;
            }
        }
        array.push_back(std::move(object));
    }
    return array.dump(2) + "\n";
}

int HistoryCommand::run(const std::string& since, bool asJson, const std::filesystem::path& path, TimePoint now,
                        std::ostream& out, std::ostream& err) {
    const auto span = parseDuration(since);
    if (!span) {
        err << "kelvora: --since " << oneLine(since) << " is not a duration such as 90m, 24h or 7d\n";
        return 1;
    }
    const auto errors = std::make_shared<ErrorLines>(err);
    const auto database = platform::openHistoryDatabase(path, platform::HistoryAccess::read, errors);
    // A file that is there and cannot be read is no empty history: the line said why.
    if (errors->said > 0) return 1;
    std::vector<platform::HistoryRow> rows;
    // No database and no error line counts as an empty history: CSV gets its header alone, JSON an
    // empty array, and the status is 0.
    if (database) {
        const auto from = std::chrono::floor<std::chrono::seconds>(now - *span);
        rows = database->rowsSince(from.time_since_epoch().count());
    }
    out << (asJson ? json(rows) : csv(rows)) << std::flush;
    return 0;
}

}  // namespace kelvora
