#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <sqlite3.h>

#include "platform/history_database.h"
#include "platform/linux/sqlite/file_lock.h"
#include "platform/linux/sqlite/sqlite_statement.h"
#include "platform/logger.h"

namespace kelvora::platform {

// The kept history in an SQLite file in WAL mode, so a reader in another
// process never waits for the writer. Made by openHistoryDatabase.
class SqliteHistoryDatabase final : public HistoryDatabase {
public:
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    using Connection = std::unique_ptr<sqlite3, Closer>;

    static constexpr int schemaVersion = 1;

    // The writer's lock (none for a reader) outlives the connection.
    SqliteHistoryDatabase(std::unique_ptr<FileLock> lock, Connection db, std::filesystem::path path,
                          std::shared_ptr<Logger> log);
    ~SqliteHistoryDatabase() override;

    bool writeMinute(const HistoryRow& row) override;
    bool rollUp(int64_t minutesBefore, int64_t hoursBefore) override;
    std::vector<HistoryRow> rowsSince(int64_t since) override;

private:
    // Runs steps between BEGIN IMMEDIATE and COMMIT; rolls back and logs when one fails.
    template <typename Steps>
    bool transaction(Steps steps);
    // Logs the first failure after a success.
    void failed(const char* doing);

    std::unique_ptr<FileLock> lock_;
    Connection db_;
    std::filesystem::path path_;
    std::shared_ptr<Logger> log_;
    bool failing_ = false;
    SqliteStatement begin_;
    SqliteStatement commit_;
    SqliteStatement rollback_;
    SqliteStatement insertMinute_;
    SqliteStatement rollMinutes_;
    SqliteStatement dropMinutes_;
    SqliteStatement dropHours_;
    SqliteStatement select_;
};

}  // namespace kelvora::platform
