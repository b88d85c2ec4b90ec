#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <libpq-fe.h>

namespace kelvora::testing {

// The outcome of one statement, whatever its status.
class TestResult {
public:
    explicit TestResult(PGresult* result) : result_(result, &PQclear) {}

    bool ok() const;
    // The five-character SQLSTATE of a failure; empty on success.
    std::string sqlState() const;
    std::string message() const;
    int rows() const { return PQntuples(result_.get()); }
    // Rows an INSERT, UPDATE or DELETE touched.
    int affected() const;
    // A field as text; empty when NULL.
    std::string value(int row, int column) const { return PQgetvalue(result_.get(), row, column); }
    bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }

private:
    std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

// One notification a LISTENing connection received.
struct TestNotification {
    std::string channel;
    std::string payload;
};

// A blocking libpq connection for tests, closed when it goes away.
class TestConnection {
public:
    // Throws std::runtime_error with the server's reason when it cannot connect.
    explicit TestConnection(const std::string& connectionString);

    PGconn* get() const { return connection_.get(); }

    // One statement with text parameters ($1, $2, ...), never built from them.
    TestResult run(const std::string& sql, const std::vector<std::string>& parameters = {}) const;
    // Like run, but a failure throws std::runtime_error with its SQLSTATE and message.
    TestResult exec(const std::string& sql, const std::vector<std::string>& parameters = {}) const;
    // Several statements in one string (the simple protocol), e.g. a whole schema.
    TestResult runScript(const std::string& sql) const;

    // Text quoted for SQL by libpq, as an identifier ("name") or a literal ('text').
    std::string quotedIdentifier(const std::string& text) const;
    std::string quotedLiteral(const std::string& text) const;

    // The next notification, waiting at most `timeout` for it; none when it
    // does not come in time or the connection fails.
    std::optional<TestNotification> nextNotification(std::chrono::milliseconds timeout) const;

private:
    std::unique_ptr<PGconn, void (*)(PGconn*)> connection_;
};

}  // namespace kelvora::testing
