#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/logger.h"

namespace kelvora::platform {

// One row of the kept history: each figure's mean over the row's minute or
// hour; a figure that was never sampled in it stays absent.
struct HistoryRow {
    int64_t time = 0;                      // the start of the minute or hour, seconds since 1970 UTC
    std::optional<double> cpu;             // 0..1
    std::optional<double> memory;          // used share 0..1
    std::optional<double> gpu;             // 0..1
    std::optional<double> cpuTemperature;  // degrees Celsius
    std::optional<double> gpuTemperature;  // degrees Celsius
    std::optional<double> power;           // watts
    std::optional<double> networkDown;     // bytes per second
    std::optional<double> networkUp;       // bytes per second
    std::optional<double> diskFree;        // bytes

    bool operator==(const HistoryRow&) const = default;
};

// The history kept across runs: minutes, and older hours. Used from one thread
// at a time; every call is one transaction. A failure is logged by the
// database as one line when it starts, not again while it lasts.
class HistoryDatabase {
public:
    virtual ~HistoryDatabase() = default;

    // False when it could not be written.
    virtual bool writeMinute(const HistoryRow& row) = 0;
    // Turns the minutes before minutesBefore (an hour's start) into their
    // hours' means and drops the hours before hoursBefore.
    virtual bool rollUp(int64_t minutesBefore, int64_t hoursBefore) = 0;
    // The hours, then the minutes, from since on, oldest first.
    virtual std::vector<HistoryRow> rowsSince(int64_t since) = 0;
};

enum class HistoryAccess {
    // The one writer: makes the file and its folder (private to the user) when
    // missing, moves a damaged file aside, and holds the file's lock.
    write,
    // A reader beside a running writer; changes nothing.
    read,
};

// The database at path, or none when it cannot be used (logged as one line):
// the app then keeps only its memory's history. A file is never deleted.
std::unique_ptr<HistoryDatabase> openHistoryDatabase(const std::filesystem::path& path, HistoryAccess access,
                                                     const std::shared_ptr<Logger>& log);

// $XDG_STATE_HOME/kelvora/history.sqlite3 (~/.local/state by default).
std::filesystem::path historyDatabasePath();

}  // namespace kelvora::platform
