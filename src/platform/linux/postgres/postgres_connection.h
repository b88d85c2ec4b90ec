#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/database_connection.h"

// libpq's connection handle, declared as libpq-fe.h declares it: libpq's
// header stays in the .cpp files of this folder, the only ones that call it.
typedef struct pg_conn PGconn;

namespace kelvora::platform {

// A libpq connection driven through its non-blocking calls, so that every
// wait is a poll on its socket bounded by the caller's deadline. A connection
// that timed out or was lost is closed and stays unusable.
class PostgresConnection final : public DatabaseConnection {
public:
    // Throws DatabaseFailure.
    static std::unique_ptr<PostgresConnection> open(const DatabaseAccount& account, Deadline deadline);

    DatabaseRows query(const std::string& sql, const std::vector<std::string>& parameters, Deadline deadline) override;
    void listen(const std::string& channel, Deadline deadline) override;
    std::vector<DatabaseNotification> awaitNotifications(int wakeDescriptor, Deadline deadline) override;
    int serverProcess() const override;
    bool usable() const override;
    void setOwnPassword(const std::string& password, Deadline deadline) override;
    std::string serverDescription() const override;

private:
    explicit PostgresConnection(PGconn* connection);
    PGconn* get() const { return connection_.get(); }
    // Reads what has arrived without waiting; throws DatabaseFailure when the connection is lost.
    void consumeInput();
    // Throws DatabaseFailure(network) unless the socket is ready by the deadline.
    void waitReadable(Deadline deadline);
    [[noreturn]] void failLost(const std::string& what);
    void flush(Deadline deadline);

    std::unique_ptr<PGconn, void (*)(PGconn*)> connection_;
};

}  // namespace kelvora::platform
