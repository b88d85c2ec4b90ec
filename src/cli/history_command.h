#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/time_point.h"
#include "platform/history_database.h"

namespace kelvora {

// The kept history printed: the minutes (then hours) from some time ago to
// now, as CSV with a header row, or as a JSON array of objects with the same
// keys. Reads beside a running application and needs no display.
class HistoryCommand {
public:
    static constexpr const char* defaultSince = "24h";

    // "90m", "24h", "7d": a whole number of minutes, hours or days, at least one.
    static std::optional<std::chrono::seconds> parseDuration(std::string_view text);

    static std::string csv(const std::vector<platform::HistoryRow>& rows);
    static std::string json(const std::vector<platform::HistoryRow>& rows);

    // Prints the rows of the database at path from since ago; 1 with one line on err for a bad duration.
    static int run(const std::string& since, bool json, const std::filesystem::path& path, TimePoint now,
                   std::ostream& out, std::ostream& err);
};

}  // namespace kelvora
