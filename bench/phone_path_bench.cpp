// The running application with the link on, watched from outside on a private
// server: its CPU use per minute at the 5-minute link interval and while live
// with one LAN client, and the delay from the phone's viewer write to the
// computer's first live upload. Goals: under 0.1 % and 0.3 % of one core, and
// under one second.
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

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

    // The share of one core it used over the next minute, in per cent.
    double corePercentOverAMinute() const {
        const double before = testing::cpuSecondsOf(kelvora->pid());
        std::this_thread::sleep_for(measuredFor);
        return (testing::cpuSecondsOf(kelvora->pid()) - before) / std::chrono::duration<double>(measuredFor).count() *
               100;
    }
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
    computer.path.writeViewer(computer.macID, "30 seconds");
    std::optional<uint16_t> port;
    if (!testing::eventually([&] { return (port = testing::onlyListeningPort(computer.kelvora->pid())).has_value(); },
                             10s)) {
        return state.SkipWithError("the LAN server did not start");
    }
    const auto phone = computer.path.startPhone(computer.macID, 30, port);
    std::this_thread::sleep_for(5s);  // the phone is admitted and served
    for (auto _ : state) reportCpu(state, computer.corePercentOverAMinute(), 0.3);
    phone->readFor(500ms);
    const size_t payloads = testing::payloadDates(phone->output()).size();
    state.counters["payloads"] = double(payloads);
    if (payloads == 0) state.SkipWithError("the phone got no payload");
}
BENCHMARK(BM_LiveWithOneLanClient)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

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
