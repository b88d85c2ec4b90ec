/*
 * Wraps one SQLite statement: prepare once, then bind, step, read columns and reset for each run.
 * Column values are those of the row the last step gave.
 */
#include "platform/linux/sqlite/sqlite_statement.h"

#include <cmath>

namespace kelvora::platform {

// A failed prepare throws nothing and leaves null, which prepared() shows.
SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK)
        statement_ = nullptr;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::bind(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }

void SqliteStatement::bind(int index, std::optional<double> value) {
    if (value && std::isfinite(*value)) {
        sqlite3_bind_double(statement_, index, *value);
    } else {
        sqlite3_bind_null(statement_, index);
    }
}

int SqliteStatement::step() { return sqlite3_step(statement_); }

std::optional<double> SqliteStatement::number(int column) const {
    // Asked first, because SQLite would turn a NULL into 0.0 and an absent value would look
    // measured.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(statement_, column);
}

int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string SqliteStatement::text(int column) const {
    const auto* value = sqlite3_column_text(statement_, column);
    return value ? reinterpret_cast<const char*>(value) : "";
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the bindings, so they are cleared apart; unbound parameters then count
    // as NULL.
    sqlite3_clear_bindings(statement_);
}

}  // namespace kelvora::platform
