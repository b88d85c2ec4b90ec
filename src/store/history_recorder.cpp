/*
 * Gathers samples into one running minute on the caller's thread and posts each finished minute to
 * the writer's thread, where the database lives. Reads pass through the same queue, so they
 * include minutes posted earlier but not the one still being gathered.
 */
#include "store/history_recorder.h"

#include <utility>

#include "platform/main_thread.h"

namespace kelvora {

// Touched only on the writer's thread.
struct HistoryRecorder::Keeper {
    DatabaseOpener open;
    std::unique_ptr<platform::HistoryDatabase> database;
};

HistoryRecorder::HistoryRecorder(DatabaseOpener open) : keeper_(std::make_shared<Keeper>()) {
    keeper_->open = std::move(open);
    // Tasks share ownership of the keeper rather than capturing this.
    writer_.post([keeper = keeper_] { keeper->database = keeper->open(); });
}

HistoryRecorder::~HistoryRecorder() = default;

void HistoryRecorder::record(const MacSnapshot& sample) {
    const int64_t minute = MinuteMeans::minuteOf(sample.date);
    // Any different minute closes the running one, an earlier one after a clock change included.
    if (minute_ && minute_->minute() != minute) {
        const platform::HistoryRow row = minute_->row();
        const auto cutoffs = retention_.afterMinute(row.time);
        writer_.post([keeper = keeper_, row, cutoffs] {
            if (!keeper->database) return;
            keeper->database->writeMinute(row);
            // Rolls up after the write, and only when retention_ gave cutoffs.
            if (cutoffs) keeper->database->rollUp(cutoffs->minutesBefore, cutoffs->hoursBefore);
        });
        minute_.reset();
    }
    if (!minute_) minute_.emplace(minute);
    minute_->add(sample);
}

void HistoryRecorder::read(TimePoint since, RowsHandler done) {
    const int64_t from = std::chrono::floor<std::chrono::seconds>(since).time_since_epoch().count();
    writer_.post([keeper = keeper_, from, done = std::move(done)]() mutable {
        std::vector<platform::HistoryRow> rows;
        // Without a database done still runs, with no rows.
        if (keeper->database) rows = keeper->database->rowsSince(from);
        platform::postToMainThread(
            [done = std::move(done), rows = std::move(rows)]() mutable { done(std::move(rows)); });
    });
}

}  // namespace kelvora
