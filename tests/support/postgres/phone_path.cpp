/*
 * Runs the computer and phone programs as child processes and reads what they did from the
 * database. The sign-in and sign-out calls wait for their child to exit, while the start functions
 * hand back a child for the test to keep. options() gives them all the same private home, so a
 * sign-in carries over to later starts. Queries share the one superuser connection in admin_, and
 * the free functions at the end work from /proc or from the phone's output alone.
 */
#include "support/postgres/phone_path.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace kelvora::testing {

using namespace std::chrono_literals;

PhonePath::PhonePath(std::string kelvora, std::string phone, bool withNameService)
    : kelvora_(std::move(kelvora)),
      phone_(std::move(phone)),
      withNameService_(withNameService),
      server_(PrivatePostgres::shared()),
      admin_(std::make_unique<TestConnection>(server_.superuserConnectionString())) {
    for (const char* folder : {"config", "data", "run"}) std::filesystem::create_directories(home_.path() / folder);
    // The XDG runtime folder must be open to its owner alone.
    std::filesystem::permissions(home_.path() / "run", std::filesystem::perms::owner_all);
}

ChildProcess::Options PhonePath::options(const std::string& input) const {
    const std::string home = home_.path().string();
    // libpq picks up PGPASSWORD and PGPASSFILE by itself, so values from the tester's own
    // environment could otherwise take the place of the password a test hands over.
    return {input,
            {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
             "XDG_RUNTIME_DIR=" + home + "/run", "QT_QPA_PLATFORM=offscreen"},
            {"DBUS_SESSION_BUS_ADDRESS", "PGPASSWORD", "PGPASSFILE"},
            withNameService_};
}

std::filesystem::path PhonePath::preferencesFile() const {
    return home_.path() / "config" / "kelvora" / "preferences.json";
}

bool PhonePath::signIn(TestRole role) const {
    // The password goes in as a line on standard input, not as an argument, which other processes
    // could read.
    ChildProcess signIn({kelvora_, "--cloud-sign-in", account(role)}, options(server_.password(role) + "\n"));
    return signIn.finish(60s) == 0;
}

bool PhonePath::signOut() const {
    ChildProcess signOut({kelvora_, "--cloud-sign-out"}, options());
    return signOut.finish(60s) == 0;
}

std::unique_ptr<ChildProcess> PhonePath::startKelvora(const std::vector<std::string>& environment) const {
    ChildProcess::Options replay = options();
    replay.environment.insert(replay.environment.end(), environment.begin(), environment.end());
    return std::make_unique<ChildProcess>(std::vector<std::string>{kelvora_}, replay);
}

PhonePath::Computer PhonePath::startComputer(const std::vector<std::string>& environment) const {
    auto kelvora = startKelvora(environment);
    std::optional<std::string> macID;
    // The condition fills macID as it polls. On a timeout the process is still returned, with an
    // empty macID, so the caller can examine it.
    if (!eventually([&] { return (macID = statusRecord()).has_value(); }, 30s)) return {std::move(kelvora), {}};
    // The viewer check came before the upload just seen, so 2.5 seconds from here puts it more
    // than the required 2 seconds in the past.
    std::this_thread::sleep_for(2500ms);
    return {std::move(kelvora), *macID};
}

std::unique_ptr<ChildProcess> PhonePath::startPhone(const std::string& macID, int seconds, std::optional<uint16_t> port,
                                                    std::optional<int> count) const {
    std::vector<std::string> arguments{phone_,     "cloud", "watch", account(),
                                       "--mac-id", macID,   "--for", std::to_string(seconds)};
    if (port) arguments.insert(arguments.end(), {"--host", "127.0.0.1", "--port", std::to_string(*port)});
    if (count) arguments.insert(arguments.end(), {"--count", std::to_string(*count)});
    // account() above defaults to alice too; the account and the password must stay those of the
    // same role.
    return std::make_unique<ChildProcess>(arguments, options(server_.password(TestRole::alice) + "\n"));
}

std::optional<std::string> PhonePath::statusRecord(TestRole owner) const {
    const auto rows = sql("SELECT record_name FROM kelvora.records WHERE owner = $1 AND record_type = 'MacStatus'",
                          {PrivatePostgres::roleName(owner)});
    // Two records give nullopt just as none does, so a second computer on the account makes
    // startComputer() time out.
    if (rows.rows() != 1) return std::nullopt;
    return rows.value(0, 0);
}

std::optional<Moment> PhonePath::modifiedAt(const std::string& record, TestRole owner) const {
    // Parameters bind by number, not by their place in the text: the record is $1 although $2
    // appears first.
    const auto rows =
        sql("SELECT extract(epoch FROM modified_at) FROM kelvora.records WHERE owner = $2 AND record_name = $1",
            {record, PrivatePostgres::roleName(owner)});
    if (rows.rows() != 1) return std::nullopt;
    return std::stod(rows.value(0, 0));
}

std::optional<Moment> PhonePath::viewerUntil(const std::string& macID, TestRole owner) const {
    const auto rows =
        sql("SELECT extract(epoch FROM (fields->'until'->>'date')::timestamptz) FROM kelvora.records "
            "WHERE owner = $2 AND record_name = $1",
            {"viewer-" + macID, PrivatePostgres::roleName(owner)});
    // A record without an "until" date yields SQL NULL, which has to be caught before stod() is
    // asked for a number.
    if (rows.rows() != 1 || rows.isNull(0, 0)) return std::nullopt;
    return std::stod(rows.value(0, 0));
}

// With the interval "90 seconds" at 12:00:00 UTC, "until" becomes 12:01:30.000Z that day; a
// negative interval writes a viewer that has already lapsed. If the record exists, only its fields
// are replaced.
void PhonePath::writeViewer(const std::string& macID, const std::string& interval, TestRole owner) const {
    sql("INSERT INTO kelvora.records (owner, zone_name, record_name, record_type, fields) "
        "VALUES ($3, 'MacLink', $1, 'MacViewer', jsonb_build_object('until', jsonb_build_object('date', "
        "to_char((clock_timestamp() + $2::interval) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')))) "
        "ON CONFLICT (owner, zone_name, record_name) DO UPDATE SET fields = excluded.fields",
        {"viewer-" + macID, interval, PrivatePostgres::roleName(owner)});
}

// The server may list a connection for a moment after the client closes it, so wait for a drop
// with eventually() instead of reading once.
int PhonePath::connectionsOf(TestRole role) const {
    return std::stoi(
        sql("SELECT count(*) FROM pg_stat_activity WHERE usename = $1", {PrivatePostgres::roleName(role)}).value(0, 0));
}

// Asks the server and not the test process, so the result can be passed to nextUpload() as
// `after`.
Moment PhonePath::serverNow() const {
    return std::stod(sql("SELECT extract(epoch FROM clock_timestamp())").value(0, 0));
}

// The comparison is strict: with `after` at 100.0, a record modified at 100.0 is still the old one
// and 100.5 is new. Only the latest time is stored, so of two uploads between two polls the later
// is returned.
std::optional<Moment> PhonePath::nextUpload(const std::string& macID, Moment after, std::chrono::milliseconds timeout,
                                            std::chrono::milliseconds every, TestRole owner) const {
    std::optional<Moment> modified;
    const bool uploaded = eventually(
        [&] {
            modified = modifiedAt(macID, owner);
            return modified && *modified > after;
        },
        timeout, every);
    if (!uploaded) return std::nullopt;
    return modified;
}

// The new connection is made before the old one is dropped; if connecting throws, admin_ keeps the
// old one.
void PhonePath::reconnect() { admin_ = std::make_unique<TestConnection>(server_.superuserConnectionString()); }

// Gathers the inodes of the sockets the process holds open, then looks them up in the kernel's TCP
// tables. /proc/net shows the caller's network namespace, so a process in another one yields no
// ports.
std::set<uint16_t> listeningPorts(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code error;
    // With the error code, a process that is already gone gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
        // "socket:[12345]" has 14 characters: skipping 8 and taking 14 - 9 = 5 leaves "12345".
        if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::set<uint16_t> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // Columns are split at whitespace, and the inode is the tenth; the names before it
            // only hold the places.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // The kernel prints the state in hex; 0A is TCP_LISTEN.
            constexpr const char* listening = "0A";
            if (state == listening && inodes.contains(inode)) {
                // The port follows the colon in hex: "0100007F:1538" gives 0x1538, which is 5432.
                ports.insert(uint16_t(std::stoul(local.substr(local.find(':') + 1), nullptr, 16)));
            }
        }
    }
    return ports;
}

std::optional<uint16_t> onlyListeningPort(pid_t pid) {
    const auto ports = listeningPorts(pid);
    // The same port on IPv4 and IPv6 is one entry in the set, so it still counts as exactly one.
    if (ports.size() != 1) return std::nullopt;
    return *ports.begin();
}

std::vector<std::string> payloadDates(const std::string& phoneOutput) {
    static const std::regex payload(R"(^(\d{4}-\d\d-\d\dT[^\t]+)\t\d+ history points$)");
    std::vector<std::string> dates;
    std::istringstream lines(phoneOutput);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // The whole line has to fit, so other output is skipped; the first group is the date up to
        // the tab.
        if (std::regex_match(line, m, payload)) dates.push_back(m[1].str());
    }
    return dates;
}

}  // namespace kelvora::testing
