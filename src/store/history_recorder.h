#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/mac_snapshot.h"
#include "platform/history_database.h"
#include "platform/serial_executor.h"
#include "store/history_retention.h"
#include "store/minute_means.h"

namespace kelvora {

// Keeps the store's samples beyond the run: each minute's means, written once
// the next minute's first sample arrives, and rolled up as HistoryRetention
// says. The database is opened, written and read on a thread of its own;
// without one (it could not be opened) the history stays in memory only.
// Used from the main thread.
class HistoryRecorder {
public:
    using DatabaseOpener = std::function<std::unique_ptr<platform::HistoryDatabase>()>;
    using RowsHandler = std::function<void(std::vector<platform::HistoryRow>)>;

    explicit HistoryRecorder(DatabaseOpener open);
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    void record(const MacSnapshot& sample);
    // The kept rows from since on, handed to done on the main thread.
    void read(TimePoint since, RowsHandler done);

private:
    struct Keeper;

    std::optional<MinuteMeans> minute_;
    HistoryRetention retention_;
    std::shared_ptr<Keeper> keeper_;
    platform::SerialExecutor writer_;  // last: its queue runs out before the rest goes
};

}  // namespace kelvora
