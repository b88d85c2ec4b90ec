/*
 * Runs a throwaway PostgreSQL cluster for the test process. shared() starts it once: start()
 * checks the installation, launches a guard process, creates the cluster, starts the server on a
 * free port and finally loads the schema and the login roles through the Unix socket. The guard
 * comes before the cluster, so a failure or a crash at a later step still ends in a stopped server
 * and a removed folder. Child processes all go through spawn(), prefixed with asServerUser_ when
 * the tests run as root. The connection strings rest on port_ and the passwords, which are settled
 * once start() has returned.
 */
#include "support/postgres/private_postgres.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <spawn.h>

#include "link/cloud/cloud_schema.h"
#include "link/wire/mac_link_crypto.h"
#include "platform/linux/postgres/postgres_conninfo.h"
#include "support/postgres/test_connection.h"

extern char** environ;

namespace kelvora::testing {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::filesystem::path serverPrograms = "/usr/lib/postgresql/15/bin";
constexpr const char* superuser = "postgres";

// Reads errno, so call it directly after the call that failed.
std::runtime_error systemFailure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Sole owner of a descriptor, closed on scope exit and so also when something throws. Copying is
// deleted because a second owner would close the same number again, perhaps after the kernel had
// given it to another file.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // May be called early: fd_ becomes -1, which turns the destructor's call into a no-op.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A descriptor that becomes readable when the child ends.
int pidDescriptor(pid_t pid) {
    // The child must not have been reaped yet. One that has already ended still holds its pid
    // until waitpid, so opening works and poll reports it at once.
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exited < 0) throw systemFailure("pidfd_open");
    return exited;
}

// Waits for a child to end, at most `bound`; kills it when it does not.
void endChild(pid_t pid, std::chrono::seconds bound) {
    FileDescriptor exited(pidDescriptor(pid));
    pollfd event{exited.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&event, 1, static_cast<int>(std::chrono::milliseconds(bound).count()));
    } while (ready < 0 && errno == EINTR);
    // Zero means the time ran out, negative that poll failed. Both kill the child, since the
    // waitpid below has no time limit of its own.
    if (ready <= 0) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Uses up `actions`: they are destroyed whether or not the program starts, so the caller must not
// touch them again. command[0] has to be a path, as posix_spawn does not search PATH.
pid_t spawn(const std::vector<std::string>& command, posix_spawn_file_actions_t& actions) {
    std::vector<char*> argv;
    // The pointers borrow from `command`, which outlives the call; the cast only satisfies the C
    // signature.
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno, so systemFailure would report the
    // wrong reason.
    if (error != 0) throw std::runtime_error("cannot run " + command[0] + ": " + std::strerror(error));
    return pid;
}

// Runs a program in `folder` and gives its exit status and what it printed;
// a program still running after `bound` is killed and counts as failed.
std::pair<bool, std::string> runBounded(const std::vector<std::string>& command, const std::filesystem::path& folder,
                                        std::chrono::seconds bound) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw systemFailure("pipe2");
    // `output` is the end read here, `input` the one the program writes to. Both are
    // close-on-exec; the child keeps only the copies that dup2 makes, which lose that flag.
    FileDescriptor output(ends[0]);
    FileDescriptor input(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that asks for input meets end of file instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, input.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, input.get(), 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const pid_t pid = spawn(command, actions);
    // While this process held the writing end, the pipe could never read as closed.
    input.reset();

    // A server the program leaves behind may keep the pipe open: the program's
    // end, not the pipe's, ends the wait.
    FileDescriptor exited(pidDescriptor(pid));
    // A fixed point in time, so a program that keeps printing does not extend its own limit.
    const auto deadline = Clock::now() + bound;
    std::string printed;
    char buffer[4096];
    ::fcntl(output.get(), F_SETFL, O_NONBLOCK);
    // 1: read some; 0: nothing yet; -1: closed.
    auto readSome = [&]() -> int {
        const ssize_t n = ::read(output.get(), buffer, sizeof buffer);
        if (n > 0) {
            printed.append(buffer, static_cast<size_t>(n));
            return 1;
        }
        // An empty pipe gives EAGAIN and counts as 0; end of file and other errors count as -1.
        return n < 0 && errno == EAGAIN ? 0 : -1;
    };
    pollfd events[2] = {{output.get(), POLLIN, 0}, {exited.get(), POLLIN, 0}};
    // Leaves only when the program has ended or the time is up. Reading along the way matters: a
    // program that filled the pipe would block and never end.
    while (events[1].revents == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return {false, printed + "\n(killed after " + std::to_string(bound.count()) + " s)"};
        }
        // An interrupted poll goes round again with the time left worked out afresh. A needless
        // readSome() does no harm, because the pipe is non-blocking.
        if (::poll(events, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) throw systemFailure("poll");
        // poll skips negative descriptors. Left in place, a closed pipe would wake every poll at
        // once and the loop would spin until the program ended.
        if (events[0].revents != 0 && readSome() < 0) events[0].fd = -1;  // closed: watch the program alone
    }
    // What is still in the pipe.
    while (events[0].fd >= 0 && readSome() > 0) {
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Success is a normal exit with status 0; death by a signal counts as failure.
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, printed};
}

// Binds to port 0, which makes the kernel pick a free port, and reads the choice back. The probe
// closes on return so the server can take the port, but so can anyone else, hence the retries in
// startServer().
uint16_t freeLoopbackPort() {
    FileDescriptor probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe.get() < 0 || ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw systemFailure("finding a free port on 127.0.0.1");
    }
    return ntohs(address.sin_port);
}

std::string randomPassword() {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    // Both bounds are inclusive: with 62 characters the index runs from 0 to 61.
    std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
    std::string password;
    for (int i = 0; i < 24; ++i) password += letters[pick(source)];
    return password;
}

// A value in a libpq key=value string.
std::string quotedValue(const std::string& value) { return platform::ConnectionSettings::quoted(value); }

// A value in postgresql.conf.
std::string configString(const std::string& value) {
    std::string quoted = "'";
    // A quote is doubled, so /tmp/it's becomes '/tmp/it''s'.
    for (char c : value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// Gives the last 4000 bytes: a log of 4100 loses its first 100. A file that cannot be opened gives
// an empty string, so error paths can call this before a log exists.
std::string readTail(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 4000 ? all.substr(all.size() - 4000) : all;
}

// Must keep the order of TestRole: the password arrays are filled by position here and read by the
// enumerator's value. A new role also needs larger arrays in the class.
constexpr std::array roles = {TestRole::alice, TestRole::bob, TestRole::outsider};

}  // namespace

PrivatePostgres& PrivatePostgres::shared() {
    // Declared before `server`, whose initializer writes to it.
    static std::string failure;
    // The lambda catches the exception so that initialization completes with null. If it escaped,
    // the static would stay uninitialized and each later call would try a whole new start.
    static const std::unique_ptr<PrivatePostgres> server = []() -> std::unique_ptr<PrivatePostgres> {
        try {
            std::unique_ptr<PrivatePostgres> started(new PrivatePostgres);
            // Kept out of the constructor: when start() throws, the object is already complete, so
            // its destructor runs and lets the guard clean up.
            started->start();
            return started;
        } catch (const std::exception& e) {
            failure = e.what();
            return nullptr;
        }
    }();
    if (!server) throw std::runtime_error("the private PostgreSQL server did not start: " + failure);
    return *server;
}

// data_ and log_ are built from folder_, which therefore has to be declared before them.
PrivatePostgres::PrivatePostgres() : data_(folder_.path() / "data"), log_(folder_.path() / "server.log") {
    for (size_t i = 0; i < roles.size(); ++i) passwords_[i] = randomPassword();
}

PrivatePostgres::~PrivatePostgres() {
    // The guard sees its pipe close, stops the server and removes the folder.
    if (guardPipe_ >= 0) ::close(guardPipe_);
    // Comes after the close, without which the guard would still be waiting. 120 s leaves room for
    // the guard's two attempts to stop the server, 30 s each, and for the removal.
    if (guard_ > 0) endChild(guard_, 120s);
}

void PrivatePostgres::start() {
    for (const char* program : {"initdb", "pg_ctl", "postgres"}) {
        if (::access((serverPrograms / program).c_str(), X_OK) != 0) {
            throw std::runtime_error((serverPrograms / program).string() +
                                     " is missing: scripts/setup installs postgresql-15");
        }
    }
    // The socket's whole path must fit a sockaddr_un.
    if ((folder_.path() / ".s.PGSQL.65535").string().size() >= sizeof(sockaddr_un::sun_path)) {
        throw std::runtime_error("the temporary folder's path is too long for a Unix socket: " +
                                 folder_.path().string());
    }
    if (::geteuid() == 0) {
        // The server refuses to run as root.
        const passwd* user = ::getpwnam(superuser);
        if (!user)
            throw std::runtime_error(
                "no system user postgres to run the server as: scripts/setup installs postgresql-15");
        // The programs run as this user and must create the data directory, the log and the socket
        // in the folder.
        if (::chown(folder_.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
            throw systemFailure("chown " + folder_.path().string());
        }
        // setpriv replaces itself with the program, so the pid from spawn() is the program's own
        // and a kill reaches it. "--" keeps the program's options from being read as setpriv's.
        asServerUser_ = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user->pw_uid),
                         "--regid=" + std::to_string(user->pw_gid), "--clear-groups", "--"};
    }
    startGuard();
    createCluster();
    startServer();
    prepareDatabase();
}

void PrivatePostgres::startGuard() {
    int ends[2];
    // Close-on-exec is essential: if the server or another child inherited the writing end, the
    // guard would not see the end of its input when this process dies.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw systemFailure("pipe2");
    FileDescriptor readEnd(ends[0]);
    // Stored before the spawn, so the destructor closes it even if the guard cannot be started.
    guardPipe_ = ends[1];
    // Waits for the end of its input: this process closes its end when it is
    // done, and the kernel does when it dies.
    const std::string script =
        "cat >/dev/null; "
        "\"$0\" stop -D \"$1\" -m fast -w -t 30 >/dev/null 2>&1 || "
        "\"$0\" stop -D \"$1\" -m immediate -w -t 30 >/dev/null 2>&1; "
        "rm -rf -- \"$2\"";
    std::vector<std::string> command = asServerUser_;
    // The arguments after the script become $0 (pg_ctl), $1 (the data directory) and $2 (the
    // folder), so the shell never parses the paths as code. The script tries a fast stop, then an
    // immediate one, and removes the folder whatever came of them.
    command.insert(command.end(), {"/bin/sh", "-c", script, (serverPrograms / "pg_ctl").string(), data_.string(),
                                   folder_.path().string()});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.get(), 0);
    // The guard outlives this process; holding the inherited output open would keep a reader of
    // the test's output waiting for it.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    guard_ = spawn(command, actions);
}

void PrivatePostgres::createCluster() {
    std::vector<std::string> initdb = asServerUser_;
    initdb.insert(initdb.end(),
                  {(serverPrograms / "initdb").string(), "-D", data_.string(), "-U", superuser, "--auth-local=trust",
                   "--auth-host=scram-sha-256", "--no-locale", "-E", "UTF8", "--no-sync", "--no-instructions"});
    auto [done, printed] = runBounded(initdb, folder_.path(), 120s);
    if (!done) throw std::runtime_error("initdb failed: " + printed);

    // Only the superuser goes without a password, and only through the socket
    // in this folder, which nobody but its owner (and root) can reach.
    std::ofstream hba(data_ / "pg_hba.conf", std::ios::trunc);
    hba << "local all " << superuser << " trust\n"
        << "local all all scram-sha-256\n"
        << "host all all 127.0.0.1/32 scram-sha-256\n";
    // Appended, because the last value given for a setting wins. Turning off fsync and its
    // companions gives up crash safety for speed, which a cluster that is thrown away can afford.
    std::ofstream config(data_ / "postgresql.conf", std::ios::app);
    config << "\nlisten_addresses = '127.0.0.1'\n"
           << "unix_socket_directories = " << configString(folder_.path().string()) << "\n"
           << "password_encryption = 'scram-sha-256'\n"
           << "shared_buffers = 16MB\n"
           << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
           << "log_line_prefix = '%m [%p] '\n";
    // Flushed here because a failed write in the streams' destructors would go unnoticed.
    if (!hba.flush() || !config.flush()) throw std::runtime_error("cannot write the server's configuration");
}

void PrivatePostgres::startServer() {
    // The port was free a moment ago; another program may take it first.
    for (int attempt = 1;; ++attempt) {
        port_ = freeLoopbackPort();
        if (startOnPort()) return;
        const std::string log = readTail(log_);
        // Only a port conflict is worth another try. If the port is taken on attempt 1, attempt 2
        // picks a new one; any other reason throws at once, and attempt 5 throws in either case.
        if (attempt == 5 || log.find("could not bind") == std::string::npos) {
            throw std::runtime_error("pg_ctl start failed; server log:\n" + log);
        }
    }
}

bool PrivatePostgres::startOnPort() const {
    std::vector<std::string> pgCtl = asServerUser_;
    // -w waits until the server accepts connections. pg_ctl gives up after 60 s, before
    // runBounded's 90 s, so it normally ends by itself. The port is passed here and is not in
    // postgresql.conf.
    pgCtl.insert(pgCtl.end(), {(serverPrograms / "pg_ctl").string(), "-D", data_.string(), "-l", log_.string(), "-w",
                               "-t", "60", "-o", "-p " + std::to_string(port_), "start"});
    return runBounded(pgCtl, folder_.path(), 90s).first;
}

// The guard stays in place. If the server is still down at the end, both of its stop attempts fail
// and it removes the folder all the same.
void PrivatePostgres::stop() const {
    std::vector<std::string> pgCtl = asServerUser_;
    pgCtl.insert(pgCtl.end(),
                 {(serverPrograms / "pg_ctl").string(), "-D", data_.string(), "-m", "fast", "-w", "-t", "60", "stop"});
    auto [done, printed] = runBounded(pgCtl, folder_.path(), 90s);
    if (!done) throw std::runtime_error("pg_ctl stop failed: " + printed);
}

void PrivatePostgres::startAgain() const {
    // Keeps port_, since connection strings already handed out contain it; unlike startServer() it
    // does not try another port.
    if (!startOnPort()) throw std::runtime_error("pg_ctl start failed; server log:\n" + readTail(log_));
}

void PrivatePostgres::prepareDatabase() {
    {
        // Connects to the database "postgres", as the test database does not exist yet. The block
        // closes this connection before the next one opens.
        TestConnection server("host=" + quotedValue(socketFolder().string()) + " port=" + std::to_string(port_) +
                              " dbname=postgres user=" + superuser + " connect_timeout=10");
        server.exec(std::string("CREATE DATABASE ") + database);
    }
    TestConnection admin(superuserConnectionString());
    admin.exec("SET statement_timeout = '60s'");
    // The schema goes first, because createRole() grants kelvora_users and that role must exist by
    // then. runScript does not throw, so the result is checked here.
    const TestResult schema = admin.runScript(std::string(cloudSchemaSql()));
    if (!schema.ok())
        throw std::runtime_error("the cloud schema failed: " + schema.sqlState() + " " + schema.message());
    for (size_t i = 0; i < roles.size(); ++i) {
        const std::string name = roleName(roles[i]);
        // The name enters both steps, so a role's server password is tied to its name as well as
        // to its account password.
        const SymmetricKey key = MacLinkCrypto::deriveAccountKey(passwords_[i], name);
        serverPasswords_[i] = MacLinkCrypto::serverPassword(key, name);
        createRole(admin, name, serverPasswords_[i], roles[i] != TestRole::outsider);
    }
}

void PrivatePostgres::createRole(TestConnection& admin, const std::string& name, const std::string& password,
                                 bool member) {
    // Only the password's hash goes to the server.
    char* hash = PQencryptPasswordConn(admin.get(), password.c_str(), name.c_str(), "scram-sha-256");
    if (!hash) throw std::runtime_error("cannot hash a password: " + std::string(PQerrorMessage(admin.get())));
    // Copied so that libpq's buffer can be freed before anything below throws.
    const std::string hashed = hash;
    PQfreemem(hash);
    // CREATE ROLE and GRANT take no $1 parameters, so name and hash are quoted into the text
    // instead.
    const std::string role = admin.quotedIdentifier(name);
    admin.exec("CREATE ROLE " + role + " LOGIN PASSWORD " + admin.quotedLiteral(hashed));
    if (member) admin.exec("GRANT kelvora_users TO " + role);
}

void PrivatePostgres::createAccountRole(const std::string& name, const std::string& oneTimePassword) const {
    TestConnection admin(superuserConnectionString());
    // The one-time password is used as given, without the derivation that prepareDatabase()
    // applies.
    createRole(admin, name, oneTimePassword, true);
}

std::string PrivatePostgres::roleName(TestRole role) {
    switch (role) {
        case TestRole::alice: return "alice";
        case TestRole::bob: return "bob";
        case TestRole::outsider: return "outsider";
    }
    return {};
}

const std::string& PrivatePostgres::password(TestRole role) const { return passwords_[static_cast<size_t>(role)]; }

const std::string& PrivatePostgres::serverPassword(TestRole role) const {
    return serverPasswords_[static_cast<size_t>(role)];
}

std::string PrivatePostgres::tcpConnection(const std::string& name, const std::optional<std::string>& password) const {
    std::string text =
        std::string("host=") + host + " port=" + std::to_string(port_) + " dbname=" + database + " user=" + name;
    // No value leaves the keyword out altogether, while an empty string still writes password=''.
    if (password) text += " password=" + quotedValue(*password);
    return text + " connect_timeout=10";
}

std::string PrivatePostgres::connectionString(TestRole role) const {
    return tcpConnection(roleName(role), serverPassword(role));
}

std::string PrivatePostgres::connectionString(const std::string& name,
                                              const std::optional<std::string>& password) const {
    return tcpConnection(name, password);
}

std::string PrivatePostgres::connectionStringWithoutPassword(TestRole role) const {
    return tcpConnection(roleName(role), std::nullopt);
}

std::string PrivatePostgres::superuserConnectionString() const {
    // libpq takes a host that begins with a slash as a socket directory, and the port selects the
    // socket file in it. No password is needed, thanks to the trust line in pg_hba.conf.
    return "host=" + quotedValue(socketFolder().string()) + " port=" + std::to_string(port_) + " dbname=" + database +
           " user=" + superuser + " connect_timeout=10";
}

void PrivatePostgres::clearData() const {
    TestConnection admin(superuserConnectionString());
    // A lock held by a test's open transaction then makes the call fail instead of hanging.
    admin.exec("SET statement_timeout = '60s'");
    // TRUNCATE refuses a table that a foreign key refers to unless the referring table is in the
    // same statement, so a new table that points at these has to be added here. Roles are left
    // alone.
    admin.exec("TRUNCATE kelvora.zones, kelvora.records, kelvora.subscriptions, kelvora.quotas");
}

}  // namespace kelvora::testing
