// The running application with the link on, watched from outside on a private
// server: its CPU use per minute at the 5-minute link interval and while live
// with one LAN client, the delay from the phone's viewer write to the
// computer's first live upload, and its viewer fetches per minute while live
// with pushes. Goals: under 0.1 % and 0.3 % of one core, under one second, and
// no fetch caused by the computer's own uploads.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include <benchmark/benchmark.h>

#include "link/cloud/mac_link_records.h"
#include "support/postgres/phone_path.h"
#include "support/process_figures.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Moment;

constexpr auto measuredFor = 60s;

// A signed-in computer that has made its first upload.
struct RunningComputer {
    testing::PhonePath path{KELVORA_EXECUTABLE, KELVORA_PHONE, false};
    std::unique_ptr<ChildProcess> kelvora;
    std::string macID;

    bool start() {
        path.server().clearData();
        if (!path.signIn()) return false;
        auto started = path.startComputer();
        kelvora = std::move(started.kelvora);
        macID = started.macID;
        return !macID.empty();
    }

    // A phone that watches for `seconds` at a time through the cloud and the
    // LAN link, once it is admitted; none when the LAN server did not start.
    std::unique_ptr<ChildProcess> startWatchingPhone(int seconds) const {
        // The phone needs the port, which the computer opens once it sees a viewer.
        path.writeViewer(macID, "30 seconds");
        std::optional<uint16_t> port;
        if (!testing::eventually([&] { return (port = testing::onlyListeningPort(kelvora->pid())).has_value(); },
                                 10s)) {
            return nullptr;
        }
        auto phone = path.startPhone(macID, seconds, port);
        std::this_thread::sleep_for(5s);  // the phone is admitted, served, and renews
        return phone;
    }

    // The share of one core it used over the next minute, in per cent.
    double corePercentOverAMinute() const {
        const double before = testing::cpuSecondsOf(kelvora->pid());
        std::this_thread::sleep_for(measuredFor);
        return (testing::cpuSecondsOf(kelvora->pid()) - before) / std::chrono::duration<double>(measuredFor).count() *
               100;
    }
};

// The statements of alice's sessions as the server logs them: log_statement
// for that role only, from the sessions that start after this is made, with
// parameters cut short (the status payload is long).
class AccountStatements {
public:
    // The viewer fetches logged in a stretch, each put down to the last change
    // of a record logged before it, and the changes in the stretch.
    struct ViewerFetches {
        int byOwnSave = 0;    // the computer's own status upload
        int byPhone = 0;      // the phone's viewer record
        int unexplained = 0;  // no change logged before it
        int saves = 0;
        int phoneWrites = 0;
        int all() const { return byOwnSave + byPhone + unexplained; }
    };

    explicit AccountStatements(const testing::PhonePath& path) : path_(path), start_(end()) {
        path_.sql("ALTER ROLE alice SET log_statement = 'all'");
        path_.sql("ALTER ROLE alice SET log_parameter_max_length = 64");
    }
    ~AccountStatements() {
        path_.sql("ALTER ROLE alice RESET log_statement");
        path_.sql("ALTER ROLE alice RESET log_parameter_max_length");
    }
    AccountStatements(const AccountStatements&) = delete;
    AccountStatements& operator=(const AccountStatements&) = delete;

    // Where the log ends now.
    std::uintmax_t end() const { return std::filesystem::file_size(path_.server().logFile()); }

    // From `from` on; the changes before it, since this was made, still explain the first fetches.
    ViewerFetches viewerFetchesFrom(std::uintmax_t from, const std::string& macID) const {
        std::ifstream log(path_.server().logFile());
        log.seekg(static_cast<std::streamoff>(start_));
        const std::string viewer = "$2 = '" + MacLinkRecords::viewerRecordName(macID) + "'";
        const std::string status = "$3 = '" + std::string(MacLinkRecords::statusType) + "'";
        const std::string phone = "$3 = '" + std::string(MacLinkRecords::viewerType) + "'";
        std::map<std::string, std::string> statementOf;  // by server process, until its parameters follow
        enum class Change { none, ownSave, phone } last = Change::none;
        ViewerFetches fetches;
        std::string line;
        for (std::streamoff at = log.tellg(); std::getline(log, line); at = log.tellg()) {
            const auto open = line.find(" ["), close = line.find("] ");
            if (open == std::string::npos || close == std::string::npos || close < open) continue;
            const std::string process = line.substr(open + 2, close - open - 2);
            const std::string message = line.substr(close + 2);
            if (message.starts_with("LOG:  execute ")) {
                statementOf[process] = message;
                continue;
            }
            if (!message.starts_with("DETAIL:  parameters: ")) continue;
            const std::string statement = std::exchange(statementOf[process], {});
            const bool counted = std::uintmax_t(at) >= from;
            if (statement.find("kelvora.put_record(") != std::string::npos) {
                if (message.find(status) != std::string::npos) {
                    last = Change::ownSave;
                    fetches.saves += counted;
                } else if (message.find(phone) != std::string::npos) {
                    last = Change::phone;
                    fetches.phoneWrites += counted;
                }
            } else if (counted && statement.find("kelvora.record_field(") != std::string::npos &&
                       message.find(viewer) != std::string::npos) {
                ++(last == Change::ownSave ? fetches.byOwnSave
                   : last == Change::phone ? fetches.byPhone
                                           : fetches.unexplained);
            }
        }
        return fetches;
    }

private:
    const testing::PhonePath& path_;
    const std::uintmax_t start_;
};

void reportCpu(benchmark::State& state, double percent, double goal) {
    state.SetIterationTime(std::chrono::duration<double>(measuredFor).count());
    state.counters["core_percent"] = percent;
    state.counters["goal_percent"] = goal;
    state.counters["of_goal"] = percent / goal;
}

void BM_LinkOnAtFiveMinutes(benchmark::State& state) {
    RunningComputer computer;
    if (!computer.start()) return state.SkipWithError("the computer did not sign in and upload");
    for (auto _ : state) reportCpu(state, computer.corePercentOverAMinute(), 0.1);
}
BENCHMARK(BM_LinkOnAtFiveMinutes)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_LiveWithOneLanClient(benchmark::State& state) {
    RunningComputer computer;
    if (!computer.start()) return state.SkipWithError("the computer did not sign in and upload");
    const auto phone = computer.startWatchingPhone(30);
    if (!phone) return state.SkipWithError("the LAN server did not start");
    for (auto _ : state) reportCpu(state, computer.corePercentOverAMinute(), 0.3);
    phone->readFor(500ms);
    const size_t payloads = testing::payloadDates(phone->output()).size();
    state.counters["payloads"] = double(payloads);
    if (payloads == 0) state.SkipWithError("the phone got no payload");
}
BENCHMARK(BM_LiveWithOneLanClient)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A phone watching through the cloud and the LAN link, renewing its viewer
// record every 10 seconds; pushes work, so the 10-second ticks fetch nothing
// and each fetch should follow a renewal.
void BM_ViewerFetchesWhileLive(benchmark::State& state) {
    RunningComputer computer;
    const AccountStatements statements(computer.path);
    if (!computer.start()) return state.SkipWithError("the computer did not sign in and upload");
    const auto phone = computer.startWatchingPhone(20);
    if (!phone) return state.SkipWithError("the LAN server did not start");
    for (auto _ : state) {
        const auto from = statements.end();
        std::this_thread::sleep_for(measuredFor);
        const auto fetches = statements.viewerFetchesFrom(from, computer.macID);
        state.SetIterationTime(std::chrono::duration<double>(measuredFor).count());
        state.counters["viewer_fetches"] = fetches.all();
        state.counters["by_own_saves"] = fetches.byOwnSave;
        state.counters["by_phone_writes"] = fetches.byPhone;
        state.counters["unexplained"] = fetches.unexplained;
        state.counters["status_saves"] = fetches.saves;
        state.counters["phone_writes"] = fetches.phoneWrites;
        if (fetches.saves == 0 || fetches.phoneWrites == 0) state.SkipWithError("not live: no saves or no renewals");
    }
}
BENCHMARK(BM_ViewerFetchesWhileLive)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Each iteration: the phone starts watching, the computer uploads; then the
// watch ends and the computer leaves live mode before the next one.
void BM_ViewerWriteToLiveUpload(benchmark::State& state) {
    RunningComputer computer;
    if (!computer.start()) return state.SkipWithError("the computer did not sign in and upload");
    const std::string viewer = "viewer-" + computer.macID;
    double total = 0;
    for (auto _ : state) {
        const Moment before = computer.path.modifiedAt(computer.macID).value_or(0);
        computer.path.writeViewer(computer.macID, "20 seconds");
        const Moment written = computer.path.modifiedAt(viewer).value_or(0);
        const auto uploaded = computer.path.nextUpload(computer.macID, std::max(before, written), 90s, 5ms);
        if (!uploaded) return state.SkipWithError("no live upload");
        state.SetIterationTime(*uploaded - written);
        total += *uploaded - written;
        // A past "until" ends the watch through the same push; the tick the
        // live cadence had set still comes and uploads, and must not be taken
        // for the next iteration's live upload.
        computer.path.writeViewer(computer.macID, "-1 second");
        const Moment ended = computer.path.modifiedAt(viewer).value_or(0);
        if (!testing::eventually([&] { return !testing::onlyListeningPort(computer.kelvora->pid()); }, 20s)) {
            return state.SkipWithError("live mode did not end");
        }
        if (!computer.path.nextUpload(computer.macID, ended, 20s)) return state.SkipWithError("no last live tick");
        std::this_thread::sleep_for(2500ms);  // past the viewer check's spacing
    }
    state.counters["mean_seconds"] = total / double(state.iterations());
    state.counters["goal_seconds"] = 1.0;
}
BENCHMARK(BM_ViewerWriteToLiveUpload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvora

BENCHMARK_MAIN();
