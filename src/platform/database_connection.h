#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvora::platform {

// Why talking to the cloud's database failed.
class DatabaseFailure : public std::runtime_error {
public:
    enum class Kind {
        hostNotFound,  // no address for the server's name
        network,       // refused, lost, or no answer in time
        server,        // the server refused the connection or the statement: sqlState says why
        other,         // anything else, such as a connection string that does not parse
    };

    DatabaseFailure(Kind kind, std::string sqlState, const std::string& message)
        : std::runtime_error(message), kind_(kind), sqlState_(std::move(sqlState)) {}

    Kind kind() const { return kind_; }
    // The five-character SQLSTATE; empty unless the server gave one.
    const std::string& sqlState() const { return sqlState_; }

private:
    Kind kind_;
    std::string sqlState_;
};

// Rows of text values; a NULL is no value.
using DatabaseRows = std::vector<std::vector<std::optional<std::string>>>;

// How an account reaches its database: a libpq connection string (URI or
// key=value) as the user gave it, and the password it logs in with, kept
// apart from it, if any.
struct DatabaseAccount {
    std::string connection;
    std::optional<std::string> password;
};

// A notification that arrived: the server process of the session whose
// change sent it, as the server names it.
struct DatabaseNotification {
    int senderProcess = 0;
};

// One blocking connection to the cloud's database, for one thread at a time.
// Every wait ends by the deadline it is given: a server that stops answering
// fails with Kind::network, and the connection is not used again.
class DatabaseConnection {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~DatabaseConnection() = default;

    // One statement with text parameters ($1, $2, ...); never built from them.
    virtual DatabaseRows query(const std::string& sql, const std::vector<std::string>& parameters,
                               Deadline deadline) = 0;
    // Starts listening for notifications on the channel (the name is quoted
    // by the client library, never pasted into the statement).
    virtual void listen(const std::string& channel, Deadline deadline) = 0;
    // Waits until notifications arrive (answers them, in the order sent), the
    // wake descriptor becomes readable or the deadline passes (both answer
    // none). Throws DatabaseFailure when the connection is lost.
    virtual std::vector<DatabaseNotification> awaitNotifications(int wakeDescriptor, Deadline deadline) = 0;
    // The server process serving this connection, which names it as the
    // sender of the notifications its changes send; 0 once it is not usable.
    virtual int serverProcess() const = 0;
    // Whether the connection can still be used (not lost, not timed out).
    virtual bool usable() const = 0;
    // Sets the logged-in role's own password. Only its SCRAM-SHA-256
    // verifier, computed here, goes to the server.
    virtual void setOwnPassword(const std::string& password, Deadline deadline) = 0;
    // "host:port/database" of the server it reached, for telling the user.
    virtual std::string serverDescription() const = 0;
};

// Connects, by the deadline. Throws DatabaseFailure.
std::unique_ptr<DatabaseConnection> connectToDatabase(const DatabaseAccount& account,
                                                      DatabaseConnection::Deadline deadline);

// A connection string split into the password it held, if any, the user it
// logs in as (the one it names, else libpq's default), the server it reaches
// ("host:port", a socket folder by its path; libpq's defaults where it names
// none; several hosts separated by ", "), and the same settings as a
// key=value string without the password. Besides the password, libpq
// knows other secrets (sslpassword, ...): otherSecrets names those it holds,
// and withoutSecrets, the settings without any of them, is what may be kept
// where others can read it.
struct SplitConnection {
    std::string withoutPassword;
    std::optional<std::string> password;
    std::string user;
    std::string server;
    std::vector<std::string> otherSecrets;
    std::string withoutSecrets;
};
// None when it is not a connection string libpq accepts.
std::optional<SplitConnection> splitConnection(const std::string& connection);

}  // namespace kelvora::platform
