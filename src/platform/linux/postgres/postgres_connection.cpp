#include "platform/linux/postgres/postgres_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include <netdb.h>

#include "platform/linux/postgres/libpq_library.h"
#include "platform/linux/postgres/postgres_conninfo.h"

namespace kelvora::platform {

namespace {

using Kind = DatabaseFailure::Kind;
using Clock = std::chrono::steady_clock;

// Loaded by PostgresConnection::open, before any connection is made.
const LibPq& pq() { return *libpq(); }

// What the connection adds to the user's settings; the user's own win, as
// libpq lets the expanded connection string override the keywords before it.
// The keepalives notice a server gone without a word within a minute.
constexpr const char* applicationDefaults[][2] = {
    {"application_name", "kelvora"}, {"keepalives", "1"},       {"keepalives_idle", "20"},
    {"keepalives_interval", "5"},    {"keepalives_count", "4"}, {"tcp_user_timeout", "40000"},
};

enum class Ready { read, write };

// Waits for the socket; false when the deadline passed first.
bool waitFor(int socket, Ready ready, DatabaseConnection::Deadline deadline) {
    pollfd event{socket, static_cast<short>(ready == Ready::read ? POLLIN : POLLOUT), 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        const int result = ::poll(&event, 1, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
        if (result > 0) return true;
        if (result < 0 && errno != EINTR) return true;  // let libpq find out what is wrong
    }
}

// The SQLSTATE of a failure that the server sent while connecting; the
// verbose form of libpq's message puts it after the severity, as in
// "FATAL:  28P01: password authentication failed".
std::string sqlStateIn(const std::string& message) {
    const auto isCodeCharacter = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
    for (size_t at = message.find(":  "); at != std::string::npos; at = message.find(":  ", at + 1)) {
        const size_t code = at + 3;
        if (message.size() < code + 7 || message.compare(code + 5, 2, ": ") != 0) continue;
        if (std::all_of(message.begin() + code, message.begin() + code + 5, isCodeCharacter))
            return message.substr(code, 5);
    }
    return {};
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The verbose text without what tells a user nothing: the SQLSTATE after the
// severity (kept apart in the failure) and the server's source location.
std::string readable(const std::string& message, const std::string& sqlState) {
    std::string text;
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("LOCATION:  ")) continue;
        if (!text.empty()) text += '\n';
        text += line;
    }
    if (sqlState.empty()) return text;
    const std::string code = ":  " + sqlState + ": ";
    for (size_t at = text.find(code); at != std::string::npos; at = text.find(code, at + 3))
        text.replace(at, code.size(), ":  ");
    return text;
}

// Whether any of the server's names resolves. Only asked after a failure
// without a word from the server, to tell "no such host" from "no answer".
bool someHostResolves(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int error = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
        if (found) ::freeaddrinfo(found);
        if (error != EAI_NONAME && error != EAI_NODATA && error != EAI_FAIL) return true;
    }
    return false;
}

DatabaseFailure connectionFailure(PGconn* connection, const ConnectionSettings& settings) {
    const std::string message = trimmed(pq().PQerrorMessage(connection));
    const std::string sqlState = sqlStateIn(message);
    if (!sqlState.empty()) return DatabaseFailure(Kind::server, sqlState, readable(message, sqlState));
    // Asked for a password that neither the account nor ~/.pgpass has: the
    // server's word for a wrong one.
    if (pq().PQconnectionNeedsPassword(connection)) return DatabaseFailure(Kind::server, "28P01", message);
    const auto names = settings.hostNames();
    if (!names.empty() && !someHostResolves(names)) return DatabaseFailure(Kind::hostNotFound, "", message);
    return DatabaseFailure(Kind::network, "", message);
}

}  // namespace

std::unique_ptr<PostgresConnection> PostgresConnection::open(const DatabaseAccount& account, Deadline deadline) {
    std::string unloadable;
    if (!libpq(&unloadable))
        throw DatabaseFailure(Kind::other, "", "the PostgreSQL client library cannot be loaded: " + unloadable);
    const auto settings = ConnectionSettings::parse(account.connection);
    if (!settings) throw DatabaseFailure(Kind::other, "", "the account's connection string is not valid");
    // RFC 6761: names under .invalid never resolve; nothing is asked of the network for them.
    if (settings->onlyReservedInvalidHosts())
        throw DatabaseFailure(Kind::hostNotFound, "", "the server's name is under .invalid, which never resolves");

    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : applicationDefaults) {
        keywords.push_back(keyword);
        values.push_back(value);
    }
    keywords.push_back("dbname");
    values.push_back(account.connection.c_str());
    if (account.password && !settings->hasPassword()) {
        keywords.push_back("password");
        values.push_back(account.password->c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    auto connection = std::unique_ptr<PostgresConnection>(
        new PostgresConnection(pq().PQconnectStartParams(keywords.data(), values.data(), 1)));
    PGconn* raw = connection->get();
    if (!raw) throw DatabaseFailure(Kind::other, "", "out of memory for a database connection");
    pq().PQsetErrorVerbosity(raw, PQERRORS_VERBOSE);
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (pq().PQstatus(raw) == CONNECTION_BAD || status == PGRES_POLLING_FAILED)
            throw connectionFailure(raw, *settings);
        if (!waitFor(pq().PQsocket(raw), status == PGRES_POLLING_READING ? Ready::read : Ready::write, deadline))
            throw DatabaseFailure(Kind::network, "", "the database server did not answer in time");
        status = pq().PQconnectPoll(raw);
    }
    if (pq().PQsetnonblocking(raw, 1) != 0) throw DatabaseFailure(Kind::other, "", trimmed(pq().PQerrorMessage(raw)));
    return connection;
}

PostgresConnection::PostgresConnection(PGconn* connection) : connection_(connection, pq().PQfinish) {}

bool PostgresConnection::usable() const { return connection_ && pq().PQstatus(connection_.get()) == CONNECTION_OK; }

int PostgresConnection::serverProcess() const { return usable() ? pq().PQbackendPID(connection_.get()) : 0; }

void PostgresConnection::setOwnPassword(const std::string& password, Deadline deadline) {
    if (!usable()) failLost("the database connection is closed");
    PGconn* raw = connection_.get();
    // With the algorithm named, libpq computes the verifier without asking the server.
    const std::unique_ptr<char, void (*)(void*)> verifier(
        pq().PQencryptPasswordConn(raw, password.c_str(), pq().PQuser(raw), "scram-sha-256"), pq().PQfreemem);
    if (!verifier) throw DatabaseFailure(Kind::other, "", trimmed(pq().PQerrorMessage(raw)));
    // ALTER ROLE takes no parameters; the verifier goes in as an escaped literal.
    const std::unique_ptr<char, void (*)(void*)> literal(
        pq().PQescapeLiteral(raw, verifier.get(), std::strlen(verifier.get())), pq().PQfreemem);
    if (!literal) throw DatabaseFailure(Kind::other, "", trimmed(pq().PQerrorMessage(raw)));
    query(std::string("ALTER ROLE CURRENT_USER PASSWORD ") + literal.get(), {}, deadline);
}

std::string PostgresConnection::serverDescription() const {
    if (!usable()) return {};
    const std::string host = pq().PQhost(connection_.get());
    return (host.starts_with('/') ? host : host + ":" + pq().PQport(connection_.get())) + "/" +
           pq().PQdb(connection_.get());
}

void PostgresConnection::failLost(const std::string& what) {
    // Nothing more comes from a connection given up on; closing it frees the server's side too.
    connection_.reset();
    throw DatabaseFailure(Kind::network, "", what);
}

void PostgresConnection::waitReadable(Deadline deadline) {
    if (!usable()) failLost("the database connection is closed");
    if (!waitFor(pq().PQsocket(connection_.get()), Ready::read, deadline))
        failLost("the database server did not answer in time");
}

void PostgresConnection::consumeInput() {
    if (!usable() || pq().PQconsumeInput(connection_.get()) == 0)
        failLost(usable() ? trimmed(pq().PQerrorMessage(connection_.get())) : "the database connection is closed");
}

void PostgresConnection::flush(Deadline deadline) {
    for (;;) {
        const int pending = pq().PQflush(connection_.get());
        if (pending == 0) return;
        if (pending < 0) failLost(trimmed(pq().PQerrorMessage(connection_.get())));
        // Reading what the server sends meanwhile keeps it from blocking on us.
        if (!waitFor(pq().PQsocket(connection_.get()), Ready::write, deadline))
            failLost("the database server did not answer in time");
        consumeInput();
    }
}

DatabaseRows PostgresConnection::query(const std::string& sql, const std::vector<std::string>& parameters,
                                       Deadline deadline) {
    if (!usable()) failLost("the database connection is closed");
    PGconn* raw = connection_.get();
    std::vector<const char*> values;
    for (const auto& parameter : parameters) values.push_back(parameter.c_str());
    if (pq().PQsendQueryParams(raw, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0) == 0)
        failLost(trimmed(pq().PQerrorMessage(raw)));
    flush(deadline);

    DatabaseRows rows;
    std::optional<DatabaseFailure> failure;
    for (;;) {
        while (pq().PQisBusy(connection_.get()) != 0) {
            waitReadable(deadline);
            consumeInput();
        }
        std::unique_ptr<PGresult, void (*)(PGresult*)> result(pq().PQgetResult(connection_.get()), pq().PQclear);
        if (!result) break;
        const ExecStatusType status = pq().PQresultStatus(result.get());
        if (status == PGRES_TUPLES_OK) {
            for (int row = 0; row < pq().PQntuples(result.get()); ++row) {
                auto& values = rows.emplace_back();
                for (int column = 0; column < pq().PQnfields(result.get()); ++column) {
                    if (pq().PQgetisnull(result.get(), row, column))
                        values.emplace_back();
                    else
                        values.emplace_back(pq().PQgetvalue(result.get(), row, column));
                }
            }
        } else if (status != PGRES_COMMAND_OK && !failure) {
            const char* state = pq().PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
            const char* primary = pq().PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
            const std::string message = primary ? primary : trimmed(pq().PQerrorMessage(raw));
            failure =
                state ? DatabaseFailure(Kind::server, state, message) : DatabaseFailure(Kind::network, "", message);
        }
    }
    if (!usable()) {
        connection_.reset();
        if (!failure) failure = DatabaseFailure(Kind::network, "", "the database connection was lost");
    }
    if (failure) throw *failure;
    return rows;
}

void PostgresConnection::listen(const std::string& channel, Deadline deadline) {
    if (!usable()) failLost("the database connection is closed");
    std::unique_ptr<char, void (*)(void*)> quoted(
        pq().PQescapeIdentifier(connection_.get(), channel.c_str(), channel.size()), pq().PQfreemem);
    if (!quoted) throw DatabaseFailure(Kind::other, "", trimmed(pq().PQerrorMessage(connection_.get())));
    query(std::string("LISTEN ") + quoted.get(), {}, deadline);
}

std::vector<DatabaseNotification> PostgresConnection::awaitNotifications(int wakeDescriptor, Deadline deadline) {
    if (!usable()) failLost("the database connection is closed");
    pollfd events[2] = {{pq().PQsocket(connection_.get()), POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int ready =
        left.count() <= 0 ? 0 : ::poll(events, 2, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
    if (ready < 0 && errno != EINTR) failLost("cannot wait on the database connection");
    // What arrived is read even when woken, so a loss is seen at once.
    if (events[0].revents != 0) consumeInput();
    std::vector<DatabaseNotification> arrived;
    while (PGnotify* notification = pq().PQnotifies(connection_.get())) {
        arrived.push_back({notification->be_pid});
        pq().PQfreemem(notification);
    }
    if (!usable()) failLost("the database connection was lost");
    return arrived;
}

std::unique_ptr<DatabaseConnection> connectToDatabase(const DatabaseAccount& account,
                                                      DatabaseConnection::Deadline deadline) {
    return PostgresConnection::open(account, deadline);
}

}  // namespace kelvora::platform
