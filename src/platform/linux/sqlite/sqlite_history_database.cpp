/*
 * Opens the history file for writing or reading, then writes, rolls up and reads rows through
 * statements prepared once. prepareConnection sorts the file into a Check, which the openers turn
 * into a database object or null. A writer first takes the lock file and keeps it for the object's
 * life; a reader takes none. Both kinds of write go through transaction, which commits everything
 * or rolls back. Minutes stay in one table until rollUp replaces them with hourly averages in the
 * other, and rowsSince reads both as one series.
 */
#include "platform/linux/sqlite/sqlite_history_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/linux/files/move_aside.h"
#include "platform/linux/files/private_folder.h"

namespace kelvora::platform {

namespace {

// A writer or reader of the other process holds the file this long at most in
// an ordinary minute; longer counts as locked.
constexpr int busyMilliseconds = 2000;
// After a checkpoint the write-ahead log is cut back to this, so the files stay bounded.
constexpr int64_t walSizeLimit = 1 << 20;

// The version is set in the same transaction as the tables, so a run cut short leaves version 0
// and the next writer makes them again.
constexpr const char* schema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS minutes (time INTEGER PRIMARY KEY, cpu REAL, memory REAL, gpu REAL,"
    " cpu_temperature REAL, gpu_temperature REAL, power REAL, network_down REAL, network_up REAL, disk_free REAL);"
    "CREATE TABLE IF NOT EXISTS hours (time INTEGER PRIMARY KEY, cpu REAL, memory REAL, gpu REAL,"
    " cpu_temperature REAL, gpu_temperature REAL, power REAL, network_down REAL, network_up REAL, disk_free REAL);"
    "PRAGMA user_version = 1;"
    "COMMIT;";

// The time is the primary key, so a second write for the same time replaces the first. The
// parameter order is the one writeMinute binds in.
constexpr const char* insertMinuteSql =
    "INSERT OR REPLACE INTO minutes (time, cpu, memory, gpu, cpu_temperature, gpu_temperature, power, network_down,"
    " network_up, disk_free) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

// SQLite's avg() leaves out NULLs and gives NULL when all are: absent stays absent.
constexpr const char* rollMinutesSql =
    "INSERT OR REPLACE INTO hours (time, cpu, memory, gpu, cpu_temperature, gpu_temperature, power, network_down,"
    " network_up, disk_free)"
    " SELECT time / 3600 * 3600, avg(cpu), avg(memory), avg(gpu), avg(cpu_temperature), avg(gpu_temperature),"
    " avg(power), avg(network_down), avg(network_up), avg(disk_free)"
    " FROM minutes WHERE time < ?1 GROUP BY time / 3600";

// The two halves do not repeat a minute, since rollUp deletes the minutes it averages in the same
// transaction. An hour's row carries the hour's start: with ?1 = 5400 the row at 3600 is left out.
constexpr const char* selectSql =
    "SELECT time, cpu, memory, gpu, cpu_temperature, gpu_temperature, power, network_down, network_up, disk_free"
    " FROM hours WHERE time >= ?1"
    " UNION ALL"
    " SELECT time, cpu, memory, gpu, cpu_temperature, gpu_temperature, power, network_down, network_up, disk_free"
    " FROM minutes WHERE time >= ?1"
    " ORDER BY time";

// What opening found. Here empty means a file still at version 0, seen by a reader, and failed
// takes in the errors with no case of their own.
enum class Check { usable, empty, damaged, newer, busy, failed };

Check checkOf(int code) {
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff is 5, SQLITE_BUSY.
    switch (code & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return Check::damaged;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Check::busy;
        default: return Check::failed;
    }
}

// Steps a one-row pragma; its first column as text, or the failure.
Check pragmaText(sqlite3* db, const char* sql, std::string& text) {
    SqliteStatement statement(db, sql);
    if (!statement.prepared()) return checkOf(sqlite3_extended_errcode(db));
    const int code = statement.step();
    if (code == SQLITE_ROW) {
        text = statement.text(0);
        return Check::usable;
    }
    return code == SQLITE_DONE ? Check::usable : checkOf(code);
}

// Whether the file is this version's history, made so when it is new.
Check prepareConnection(sqlite3* db, HistoryAccess access) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyMilliseconds);
    std::string text;
    if (const Check c = pragmaText(db, "PRAGMA user_version", text); c != Check::usable) return c;
    const int version = std::atoi(text.c_str());
    if (version > SqliteHistoryDatabase::schemaVersion) return Check::newer;
    if (access == HistoryAccess::read) return version == 0 ? Check::empty : Check::usable;
    if (const Check c = pragmaText(db, "PRAGMA quick_check", text); c != Check::usable) return c;
    if (text != "ok") return Check::damaged;
    if (const Check c = pragmaText(db, "PRAGMA journal_mode = WAL", text); c != Check::usable) return c;
    if (text != "wal") return Check::failed;
    // In WAL mode a commit survives the process being killed at any point.
    pragmaText(db, "PRAGMA synchronous = NORMAL", text);
    // Results of these two settings are not looked at: a failure in them does not stop the
    // opening.
    pragmaText(db, ("PRAGMA journal_size_limit = " + std::to_string(walSizeLimit)).c_str(), text);
    if (version == SqliteHistoryDatabase::schemaVersion) return Check::usable;
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Taken before the ROLLBACK, which would overwrite the connection's error code.
        const int code = sqlite3_extended_errcode(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return checkOf(code);
    }
    return Check::usable;
}

// Makes the file with mode 0600 when it is missing, so SQLite's own files follow that mode.
std::optional<std::string> makePrivateFile(const std::filesystem::path& path) {
    // An existing file keeps its contents, as there is no O_TRUNC, and a symbolic link is refused.
    // Call this before SQLite opens the file: closing any descriptor of a file drops the process's
    // POSIX locks on it, SQLite's included.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::strerror(errno);
    struct stat seen {};
    // Narrows an existing file too: 0644 & 077 is 044, not zero, so it becomes 0600.
    if (::fstat(fd, &seen) == 0 && (seen.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
    return std::nullopt;
}

// The order matters: the folder has to exist before the lock file can be made in it, and the lock
// is held before the database is checked, moved aside or given its tables, so two writers cannot
// do that at once. Each refusal is logged and gives null.
std::unique_ptr<HistoryDatabase> openWriter(const std::filesystem::path& path, const std::shared_ptr<Logger>& log) {
    const std::string where = "history: " + path.string();
    if (const auto refusal = privateFolderRefusal(path.parent_path(), MissingFolder::make)) {
        log->error("history: the folder " + path.parent_path().string() + " " + *refusal + "; kept in memory only");
        return nullptr;
    }
    auto lock = std::make_unique<FileLock>(path.string() + ".lock");
    if (lock->outcome() != FileLock::Outcome::held) {
        log->error(where + ".lock " + lock->failure() + "; left alone, kept in memory only");
        return nullptr;
    }
    // Runs at most twice: the second pass comes only after a damaged file was moved aside, and
    // starts a new one.
    for (bool fresh = false;; fresh = true) {
        if (const auto failure = makePrivateFile(path)) {
            log->error(where + " cannot be written (" + *failure + "); kept in memory only");
            return nullptr;
        }
        sqlite3* opened = nullptr;
        const int code = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
        // Owned before the code is looked at, because SQLite usually hands out a connection even
        // when opening fails, and it must still be closed.
        SqliteHistoryDatabase::Connection db(opened);
        const Check check = code == SQLITE_OK ? prepareConnection(db.get(), HistoryAccess::write) : checkOf(code);
        switch (check) {
            case Check::usable:
            case Check::empty:
                return std::make_unique<SqliteHistoryDatabase>(std::move(lock), std::move(db), path, log);
            case Check::damaged: {
                // The connection is closed before its files are renamed. A break here leaves only
                // the switch and ends in the error below; it is taken when the new file is damaged
                // too or the move failed.
                db.reset();
                if (fresh) break;
                const auto aside = moveAside(path, "damaged", {"-wal", "-shm"});
                if (!aside) break;
                log->error(where + " was damaged: kept as " + aside->filename().string() + ", a new one started");
                continue;
            }
            case Check::newer:
                log->error(where + " was made by a newer version; left alone, kept in memory only");
                return nullptr;
            case Check::busy:
                log->error(where + " is locked by another process; left alone, kept in memory only");
                return nullptr;
            case Check::failed: break;
        }
        // The text comes from the code, as the connection may already be closed here. A file that
        // opened but failed a later step is shown as SQLITE_ERROR.
        log->error(where + " cannot be used (" + std::string(sqlite3_errstr(code == SQLITE_OK ? SQLITE_ERROR : code)) +
                   "); left alone, kept in memory only");
        return nullptr;
    }
}

// Opens read-only and without the lock file, so it can work beside a writer. A missing file and
// one without its tables yet give null with no log line; the other refusals are logged.
std::unique_ptr<HistoryDatabase> openReader(const std::filesystem::path& path, const std::shared_ptr<Logger>& log) {
    const std::string where = "history: " + path.string();
    if (::access(path.c_str(), F_OK) != 0) return nullptr;  // nothing kept yet
    sqlite3* opened = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    SqliteHistoryDatabase::Connection db(opened);
    const Check check = code == SQLITE_OK ? prepareConnection(db.get(), HistoryAccess::read) : checkOf(code);
    switch (check) {
        case Check::usable: return std::make_unique<SqliteHistoryDatabase>(nullptr, std::move(db), path, log);
        case Check::empty: return nullptr;
        case Check::newer: log->error(where + " was made by a newer version"); return nullptr;
        case Check::damaged: log->error(where + " is damaged"); return nullptr;
        case Check::busy: log->error(where + " is locked by another process"); return nullptr;
        case Check::failed: break;
    }
    log->error(where + " cannot be read (" + std::string(sqlite3_errmsg(db.get())) + ")");
    return nullptr;
}

}  // namespace

std::unique_ptr<HistoryDatabase> openHistoryDatabase(const std::filesystem::path& path, HistoryAccess access,
                                                     const std::shared_ptr<Logger>& log) {
    return access == HistoryAccess::write ? openWriter(path, log) : openReader(path, log);
}

// Members are initialised in the order the class declares them, so the connection is in place
// before the statements are prepared on it. The tables must exist by then, which the openers see
// to. A statement that cannot be prepared shows up only when it is used.
SqliteHistoryDatabase::SqliteHistoryDatabase(std::unique_ptr<FileLock> lock, Connection db, std::filesystem::path path,
                                             std::shared_ptr<Logger> log)
    : lock_(std::move(lock)),
      db_(std::move(db)),
      path_(std::move(path)),
      log_(std::move(log)),
      begin_(db_.get(), "BEGIN IMMEDIATE"),
      commit_(db_.get(), "COMMIT"),
      rollback_(db_.get(), "ROLLBACK"),
      insertMinute_(db_.get(), insertMinuteSql),
      rollMinutes_(db_.get(), rollMinutesSql),
      dropMinutes_(db_.get(), "DELETE FROM minutes WHERE time < ?1"),
      dropHours_(db_.get(), "DELETE FROM hours WHERE time < ?1"),
      select_(db_.get(), selectSql) {}

// The statements go before the connection they belong to.
SqliteHistoryDatabase::~SqliteHistoryDatabase() = default;

// The flag is shared by reading and writing, and a committed transaction clears it, so a fault
// that repeats every minute gives one log line.
void SqliteHistoryDatabase::failed(const char* doing) {
    if (std::exchange(failing_, true)) return;
    log_->error("history: " + std::string(doing) + " " + path_.string() + " failed (" + sqlite3_errmsg(db_.get()) +
                "); kept in memory until it works again");
}

template <typename Steps>
bool SqliteHistoryDatabase::transaction(Steps steps) {
    // Passed on to the steps to run one statement that returns no rows. It resets on failure too,
    // since a statement left unfinished would keep the transaction busy; the code is saved first.
    auto done = [](SqliteStatement& s) {
        const int code = s.step();
        s.reset();
        return code == SQLITE_DONE;
    };
    // IMMEDIATE asks for the write lock now, so a busy file fails here, with nothing yet to roll
    // back.
    if (!begin_.prepared() || !done(begin_)) {
        failed("writing");
        return false;
    }
    if (!steps(done) || !done(commit_)) {
        // Logged before the rollback, whose own outcome would replace the message of the step that
        // failed.
        failed("writing");
        done(rollback_);
        return false;
    }
    failing_ = false;
    return true;
}

bool SqliteHistoryDatabase::writeMinute(const HistoryRow& row) {
    return transaction([&](auto done) {
        if (!insertMinute_.prepared()) return false;
        insertMinute_.bind(1, row.time);
        int column = 2;
        // Parameters 2 to 10 in the column order of insertMinuteSql. A new column has to go at the
        // same place in the schema, the SQL texts, this list and the one in rowsSince.
        for (const std::optional<double>& value : {row.cpu, row.memory, row.gpu, row.cpuTemperature, row.gpuTemperature,
                                                   row.power, row.networkDown, row.networkUp, row.diskFree})
            insertMinute_.bind(column++, value);
        return done(insertMinute_);
    });
}

// Pass a minutesBefore on a whole hour. With 5400, the minutes from 3600 to 5399 would be averaged
// into the row at 3600 and deleted, and a later run would replace that row with the average of the
// rest alone.
bool SqliteHistoryDatabase::rollUp(int64_t minutesBefore, int64_t hoursBefore) {
    return transaction([&](auto done) {
        if (!rollMinutes_.prepared() || !dropMinutes_.prepared() || !dropHours_.prepared()) return false;
        rollMinutes_.bind(1, minutesBefore);
        dropMinutes_.bind(1, minutesBefore);
        dropHours_.bind(1, hoursBefore);
        // Averages come before the deletion of their minutes, and the first failure skips the
        // rest, so the rollback brings the minutes back.
        return done(rollMinutes_) && done(dropMinutes_) && done(dropHours_);
    });
}

// Rows come oldest first. When a step fails midway, the rows read so far are still returned.
std::vector<HistoryRow> SqliteHistoryDatabase::rowsSince(int64_t since) {
    std::vector<HistoryRow> rows;
    if (!select_.prepared()) {
        failed("reading");
        return rows;
    }
    select_.bind(1, since);
    int code = SQLITE_ROW;
    while ((code = select_.step()) == SQLITE_ROW) {
        HistoryRow row;
        row.time = select_.integer(0);
        int column = 1;
        for (std::optional<double>* value : {&row.cpu, &row.memory, &row.gpu, &row.cpuTemperature, &row.gpuTemperature,
                                             &row.power, &row.networkDown, &row.networkUp, &row.diskFree})
            *value = select_.number(column++);
        rows.push_back(row);
    }
    if (code != SQLITE_DONE) failed("reading");
    // Ends the read; left open, it would hold an old snapshot and keep checkpoints from resetting
    // the log.
    select_.reset();
    return rows;
}

}  // namespace kelvora::platform
