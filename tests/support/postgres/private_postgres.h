#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kelvora::testing {
class TestConnection;
}

namespace kelvora::testing {

// The login roles of the test server. alice and bob are accounts (members of
// kelvora_users); outsider may log in but is no member.
enum class TestRole { alice, bob, outsider };

// A PostgreSQL 15 server of the test program's own: a fresh cluster in a
// temporary folder, reachable on 127.0.0.1 at a free port (password
// authentication, scram-sha-256) and on a Unix socket in that folder, with the
// cloud schema applied in database "kelvora" and the three roles above, each
// with a random account password, enrolled: the role's password on the
// server is the server password derived from it. Runs as the system user postgres when the tests run
// as root. Stopped and removed when the program ends, however it ends: a guard
// process stops it when the program's end of a pipe closes.
class PrivatePostgres {
public:
    // The server, started on first use. When it cannot start this throws
    // std::runtime_error with the reason, on this and every later call, so the
    // test that asked fails with it.
    static PrivatePostgres& shared();

    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    static std::string roleName(TestRole role);
    // The account password, which the server never sees.
    const std::string& password(TestRole role) const;
    // What the role logs in with.
    const std::string& serverPassword(TestRole role) const;

    // "host=127.0.0.1 port=N dbname=kelvora user=alice password=<server password> connect_timeout=10"
    std::string connectionString(TestRole role) const;
    // The same for any role, with or without a password.
    std::string connectionString(const std::string& roleName, const std::optional<std::string>& password) const;
    // The same without the password, for code that is given it apart.
    std::string connectionStringWithoutPassword(TestRole role) const;
    // The superuser postgres over the private Unix socket, database "kelvora".
    std::string superuserConnectionString() const;

    static constexpr const char* host = "127.0.0.1";
    static constexpr const char* database = "kelvora";
    uint16_t port() const { return port_; }
    // The folder that holds the Unix socket (libpq's host for it).
    const std::filesystem::path& socketFolder() const { return folder_.path(); }
    // The server's log (its standard error), each line prefixed with the time and "[server process]".
    const std::filesystem::path& logFile() const { return log_; }

    // A new login role in kelvora_users whose password is the one-time
    // password an administrator hands out, before the user enrolls.
    void createAccountRole(const std::string& roleName, const std::string& oneTimePassword) const;

    // Removes every zone (with its records and subscriptions) and every quota,
    // so a test starts from an empty database. Throws when it cannot.
    void clearData() const;

    // Stops the server as an administrator would (connections are closed),
    // and starts it again on the same port. Throw when they cannot.
    void stop() const;
    void startAgain() const;

private:
    PrivatePostgres();
    void start();
    void startGuard();
    void createCluster();
    void startServer();
    bool startOnPort() const;
    void prepareDatabase();
    std::string tcpConnection(const std::string& name, const std::optional<std::string>& password) const;
    static void createRole(TestConnection& admin, const std::string& name, const std::string& password, bool member);

    TempFolder folder_;
    std::filesystem::path data_;
    std::filesystem::path log_;
    // Prefix that runs a server program as the user postgres (empty unless root).
    std::vector<std::string> asServerUser_;
    uint16_t port_ = 0;
    std::array<std::string, 3> passwords_;
    std::array<std::string, 3> serverPasswords_;
    int guardPipe_ = -1;
    pid_t guard_ = -1;
};

}  // namespace kelvora::testing
