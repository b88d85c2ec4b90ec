// The whole way to the phone between real processes: a private PostgreSQL
// server, kelvora started normally (offscreen) after signing in, and
// kelvora-phone watching through the cloud and the LAN link. With
// KELVORA_TEST_MDNS set (inside a private network namespace with its own
// avahi-daemon) the phone finds the computer by its advertised name, as a
// real phone does; otherwise it is given the port kelvora listens on.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/postgres/private_postgres.h"
#include "support/postgres/test_connection.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::PrivatePostgres;
using testing::TestConnection;
using testing::TestRole;
using Clock = std::chrono::steady_clock;

// Seconds since the epoch, as the server keeps them.
using Moment = double;

bool mdnsAvailable() { return std::getenv("KELVORA_TEST_MDNS") != nullptr; }

// The TCP ports a process listens on, from its sockets and the kernel's tables.
std::set<uint16_t> listeningPorts(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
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
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A" && inodes.contains(inode)) {
                ports.insert(uint16_t(std::stoul(local.substr(local.find(':') + 1), nullptr, 16)));
            }
        }
    }
    return ports;
}

// Polls until the condition holds or the time is up.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout, std::chrono::milliseconds every = 50ms) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

class PhonePathEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        server_.clearData();
        for (const char* folder : {"config", "data", "run"}) std::filesystem::create_directories(home_.path() / folder);
        std::filesystem::permissions(home_.path() / "run", std::filesystem::perms::owner_all);
        ChildProcess signIn({KELVORA_EXECUTABLE, "--cloud-sign-in", account()},
                            {environment(), server_.password(TestRole::alice) + "\n"});
        ASSERT_EQ(signIn.finish(60s), 0) << signIn.output();
    }
    void TearDown() override { admin_.exec("ALTER ROLE alice CONNECTION LIMIT -1"); }

    std::string account() const { return server_.connectionStringWithoutPassword(TestRole::alice); }

    ChildProcess::Options::Environment environment() const {
        const std::string home = home_.path().string();
        ChildProcess::Options::Environment environment{
            {"HOME", home},
            {"XDG_CONFIG_HOME", home + "/config"},
            {"XDG_DATA_HOME", home + "/data"},
            {"XDG_RUNTIME_DIR", home + "/run"},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
            {"PGPASSWORD", std::nullopt},
            {"PGPASSFILE", std::nullopt},
        };
        if (!mdnsAvailable()) environment["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/kelvora-test-bus";
        return environment;
    }

    std::unique_ptr<ChildProcess> startKelvora() const {
        return std::make_unique<ChildProcess>(std::vector<std::string>{KELVORA_EXECUTABLE},
                                              ChildProcess::Options{environment(), {}});
    }

    // The phone, watching for `seconds` at a time; given the computer's
    // address unless it can find it by name.
    std::unique_ptr<ChildProcess> startPhone(const std::string& macID, int seconds,
                                             std::optional<uint16_t> port = std::nullopt) const {
        std::vector<std::string> arguments{KELVORA_PHONE, "cloud", "watch",          account(),
                                           "--mac-id",    macID,   "--for",          std::to_string(seconds)};
        if (port) arguments.insert(arguments.end(), {"--host", "127.0.0.1", "--port", std::to_string(*port)});
        return std::make_unique<ChildProcess>(arguments, ChildProcess::Options{environment(),
                                                                               server_.password(TestRole::alice) + "\n"});
    }

    // The one status record's name, once there is one.
    std::optional<std::string> statusRecord() const {
        const auto rows =
            admin_.exec("SELECT record_name FROM kelvora.records WHERE owner = 'alice' AND record_type = 'MacStatus'");
        if (rows.rows() != 1) return std::nullopt;
        return rows.value(0, 0);
    }
    std::optional<Moment> modifiedAt(const std::string& record) const {
        const auto rows = admin_.exec(
            "SELECT extract(epoch FROM modified_at) FROM kelvora.records WHERE owner = 'alice' AND record_name = $1",
            {record});
        if (rows.rows() != 1) return std::nullopt;
        return std::stod(rows.value(0, 0));
    }
    // The viewer's "until" as the phone wrote it.
    std::optional<Moment> viewerUntil(const std::string& macID) const {
        const auto rows = admin_.exec(
            "SELECT extract(epoch FROM (fields->'until'->>'date')::timestamptz) FROM kelvora.records "
            "WHERE owner = 'alice' AND record_name = $1",
            {"viewer-" + macID});
        if (rows.rows() != 1 || rows.isNull(0, 0)) return std::nullopt;
        return std::stod(rows.value(0, 0));
    }
    // The viewer record as the phone writes it, "until" the given interval from now.
    void writeViewer(const std::string& macID, const std::string& interval) const {
        admin_.exec(
            "INSERT INTO kelvora.records (owner, zone_name, record_name, record_type, fields) "
            "VALUES ('alice', 'MacLink', $1, 'MacViewer', jsonb_build_object('until', jsonb_build_object('date', "
            "to_char((clock_timestamp() + $2::interval) AT TIME ZONE 'UTC', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'))))",
            {"viewer-" + macID, interval});
    }
    Moment serverNow() const { return std::stod(admin_.exec("SELECT extract(epoch FROM clock_timestamp())").value(0, 0)); }

    // The next upload of the status record after `after`, waiting at most `timeout`.
    std::optional<Moment> nextUpload(const std::string& macID, Moment after, std::chrono::milliseconds timeout,
                                     std::chrono::milliseconds every = 50ms) const {
        std::optional<Moment> modified;
        eventually(
            [&] {
                modified = modifiedAt(macID);
                return modified && *modified > after;
            },
            timeout, every);
        if (!modified || *modified <= after) return std::nullopt;
        return modified;
    }

    // The computer starts, signed in, and uploads its status at once.
    std::pair<std::unique_ptr<ChildProcess>, std::string> runningComputer() const {
        auto kelvora = startKelvora();
        std::optional<std::string> macID;
        EXPECT_TRUE(eventually([&] { return (macID = statusRecord()).has_value(); }, 20s)) << kelvora->output();
        return {std::move(kelvora), macID.value_or("")};
    }

    // The one port kelvora listens on: the LAN server's, while a phone watches.
    static std::optional<uint16_t> lanPort(pid_t pid) {
        const auto ports = listeningPorts(pid);
        if (ports.size() != 1) return std::nullopt;
        return *ports.begin();
    }

    PrivatePostgres& server_ = PrivatePostgres::shared();
    TestConnection admin_{server_.superuserConnectionString()};
    testing::TempFolder home_;
};

// What the phone printed: one line per payload, its snapshot's date first.
std::vector<std::string> payloadDates(const std::string& output) {
    static const std::regex payload(R"(^(\d{4}-\d\d-\d\dT[^\t]+)\t\d+ history points$)");
    std::vector<std::string> dates;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, payload)) dates.push_back(m[1].str());
    }
    return dates;
}

TEST_F(PhonePathEndToEnd, AWatchingPhoneGetsLiveFiguresUntilItStopsWatching) {
    auto [kelvora, macID] = runningComputer();
    ASSERT_FALSE(macID.empty());
    const Moment firstUpload = modifiedAt(macID).value();
    EXPECT_FALSE(lanPort(kelvora->pid())) << "no LAN server before anyone watches";

    // Without a name service the phone is started once the computer listens,
    // so the test writes the first viewer record itself, as the phone would.
    std::unique_ptr<ChildProcess> phone;
    if (mdnsAvailable()) {
        phone = startPhone(macID, 8);
    } else {
        writeViewer(macID, "8 seconds");
    }
    std::optional<Moment> viewerWritten;
    ASSERT_TRUE(eventually([&] { return (viewerWritten = modifiedAt("viewer-" + macID)).has_value(); }, 20s));

    // The push makes it upload again at once, and the LAN server starts.
    const auto liveUpload = nextUpload(macID, std::max(firstUpload, *viewerWritten), 10s);
    ASSERT_TRUE(liveUpload) << kelvora->output();
    EXPECT_LT(*liveUpload - *viewerWritten, 2.0);
    std::optional<uint16_t> port;
    ASSERT_TRUE(eventually([&] { return (port = lanPort(kelvora->pid())).has_value(); }, 5s));
    if (!phone) phone = startPhone(macID, 8, port);

    // While live it uploads every 10 seconds.
    const auto secondLive = nextUpload(macID, *liveUpload, 15s);
    ASSERT_TRUE(secondLive);
    EXPECT_NEAR(*secondLive - *liveUpload, 10.0, 1.5);

    // Payloads every 2 seconds, a fresh snapshot about every 4.
    phone->readFor(9s);
    const auto dates = payloadDates(phone->output());
    EXPECT_GE(dates.size(), 3u) << phone->output();
    EXPECT_LE(dates.size(), 7u) << phone->output();
    const std::set<std::string> distinct(dates.begin(), dates.end());
    EXPECT_GE(distinct.size(), 2u) << phone->output();
    EXPECT_LT(distinct.size(), dates.size()) << phone->output();

    // The phone stops renewing; the first tick after "until" leaves live mode
    // and closes the listener.
    phone->terminate();
    phone->finish();
    const Moment until = viewerUntil(macID).value();
    ASSERT_TRUE(eventually([&] { return !lanPort(kelvora->pid()); }, 25s)) << kelvora->output();
    const Moment closed = serverNow();
    EXPECT_GE(closed, until);
    EXPECT_LT(closed - until, 12.0);
}

TEST_F(PhonePathEndToEnd, WithoutPushesTheViewerIsPolledOnceAMinute) {
    auto [kelvora, macID] = runningComputer();
    ASSERT_FALSE(macID.empty());
    // The push channel's listening connection is cut, and the account may
    // hold no second connection: every reconnection is refused.
    auto listening = [this] {
        return admin_.exec("SELECT pid FROM pg_stat_activity WHERE usename = 'alice' AND query LIKE 'LISTEN%'");
    };
    ASSERT_TRUE(eventually([&] { return listening().rows() == 1; }, 10s));
    admin_.exec("ALTER ROLE alice CONNECTION LIMIT 1");
    admin_.exec("SELECT pg_terminate_backend($1::int)", {listening().value(0, 0)});
    const Moment cut = serverNow();

    writeViewer(macID, "5 minutes");
    const Moment viewerWritten = modifiedAt("viewer-" + macID).value();
    EXPECT_EQ(listening().rows(), 0);

    // The poll finds the viewer about a minute after pushes were lost.
    const auto liveUpload = nextUpload(macID, viewerWritten, 80s, 200ms);
    ASSERT_TRUE(liveUpload) << kelvora->output();
    EXPECT_GE(*liveUpload - cut, 50.0);
    EXPECT_LE(*liveUpload - cut, 70.0);
}

TEST_F(PhonePathEndToEnd, UploadsCarryOnAfterTheServerWasDownForAWhile) {
    auto [kelvora, macID] = runningComputer();
    ASSERT_FALSE(macID.empty());
    // A long watch keeps it on the 10-second cadence.
    writeViewer(macID, "5 minutes");
    const auto live = nextUpload(macID, modifiedAt("viewer-" + macID).value(), 10s);
    ASSERT_TRUE(live);

    server_.stop();
    std::this_thread::sleep_for(15s);  // more than one live tick fails
    server_.startAgain();
    admin_ = TestConnection(server_.superuserConnectionString());
    const auto after = nextUpload(macID, *live, 25s);
    EXPECT_TRUE(after) << kelvora->output();
    EXPECT_TRUE(eventually([&] { return lanPort(kelvora->pid()).has_value(); }, 1s));
}

}  // namespace
}  // namespace kelvora
