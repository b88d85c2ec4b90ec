/*
 * Wraps a blocking libpq connection for tests. run() sends one statement with its parameters apart
 * and returns the result whatever its status; exec() builds on it and throws on failure, and
 * runScript() takes several statements at once. Notifications arrive over the same connection, so
 * a test must LISTEN on it before it calls nextNotification().
 */
#include "support/postgres/test_connection.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace kelvora::testing {

bool TestResult::ok() const {
    const ExecStatusType status = PQresultStatus(result_.get());
    // Statements without rows end in the first status, queries in the second.
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string TestResult::sqlState() const {
    const char* state = PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE);
    // The field is also null for errors libpq raises itself, such as a lost connection, so an
    // empty state does not prove success.
    return state ? state : "";
}

std::string TestResult::message() const { return PQresultErrorMessage(result_.get()); }

// A command without a row count gives an empty string, which atoi turns into 0.
int TestResult::affected() const { return std::atoi(PQcmdTuples(result_.get())); }

TestConnection::TestConnection(const std::string& connectionString)
    : connection_(PQconnectdb(connectionString.c_str()), &PQfinish) {
    // Null only when memory runs out; a refused connection is an object with a bad status, tested
    // next.
    if (!connection_) throw std::runtime_error("libpq could not allocate a connection");
    if (PQstatus(connection_.get()) != CONNECTION_OK) {
        throw std::runtime_error("cannot connect to the test server: " +
                                 std::string(PQerrorMessage(connection_.get())));
    }
    // The schema's "already exists, skipping" notices are not news in a test log.
    PQsetNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
}

TestResult TestConnection::run(const std::string& sql, const std::vector<std::string>& parameters) const {
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const auto& parameter : parameters) values.push_back(parameter.c_str());
    // The null types let the server infer them, and the final 0 asks for results as text.
    return TestResult(PQexecParams(connection_.get(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0));
}

TestResult TestConnection::exec(const std::string& sql, const std::vector<std::string>& parameters) const {
    TestResult result = run(sql, parameters);
    if (!result.ok()) throw std::runtime_error(sql + " failed with " + result.sqlState() + ": " + result.message());
    return result;
}

TestResult TestConnection::runScript(const std::string& sql) const {
    // PQexec stops at the first failing statement and returns the last result, so one check covers
    // the script.
    return TestResult(PQexec(connection_.get(), sql.c_str()));
}

namespace {

// Takes over libpq's buffer: copies it, then frees it.
std::string taken(PGconn* connection, char* quoted) {
    if (!quoted) throw std::runtime_error("cannot quote for SQL: " + std::string(PQerrorMessage(connection)));
    std::string text = quoted;
    PQfreemem(quoted);
    return text;
}

}  // namespace

std::string TestConnection::quotedIdentifier(const std::string& text) const {
    return taken(connection_.get(), PQescapeIdentifier(connection_.get(), text.c_str(), text.size()));
}

std::string TestConnection::quotedLiteral(const std::string& text) const {
    return taken(connection_.get(), PQescapeLiteral(connection_.get(), text.c_str(), text.size()));
}

std::optional<TestNotification> TestConnection::nextNotification(std::chrono::milliseconds timeout) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    PGconn* connection = connection_.get();
    for (;;) {
        // PQnotifies only looks at input already read, so this has to come first.
        if (PQconsumeInput(connection) == 0) return std::nullopt;
        if (PGnotify* notify = PQnotifies(connection)) {
            TestNotification received{notify->relname, notify->extra};
            PQfreemem(notify);
            return received;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Tested after the queue, so a timeout of 0 still yields a notification that has already
        // arrived.
        if (left.count() <= 0) return std::nullopt;
        pollfd socket{PQsocket(connection), POLLIN, 0};
        if (socket.fd < 0) return std::nullopt;
        if (::poll(&socket, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return std::nullopt;
    }
}

}  // namespace kelvora::testing
