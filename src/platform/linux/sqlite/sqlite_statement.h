#pragma once

#include <optional>
#include <string>

#include <sqlite3.h>

namespace kelvora::platform {

// One prepared statement of a connection, reset after each use; values only
// ever reach it as bound parameters.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool prepared() const { return statement_ != nullptr; }

    // Parameters count from 1; an absent or non-finite number binds NULL.
    void bind(int index, int64_t value);
    void bind(int index, std::optional<double> value);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    std::optional<double> number(int column) const;
    int64_t integer(int column) const;
    std::string text(int column) const;
    // Clears the bindings and makes the statement ready to run again.
    void reset();

private:
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace kelvora::platform
