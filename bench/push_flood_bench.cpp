// A computer's push channel under a notification flood, against a private
// server: another account sending on every channel name it can think of (it
// cannot name the computer's), and the account's own channel flooded in
// bursts of 100. Reports the computer's CPU as a share of one core (the
// flooding connection's own time taken out) and the pushes it posted.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <time.h>

#include "application_bench_main.h"
#include "link/cloud/postgres_push_channel.h"
#include "support/postgres/private_postgres.h"
#include "support/postgres/test_connection.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::PrivatePostgres;
using testing::TestConnection;
using testing::TestRole;

constexpr auto floodLength = 10s;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Runs `statement` as `flooder` over and over for floodLength while alice's
// push channel listens, and reports what the channel cost.
void flood(benchmark::State& state, TestRole flooder, const std::string& statement) {
    const PrivatePostgres& server = PrivatePostgres::shared();
    server.clearData();
    const TestConnection alice(server.connectionString(TestRole::alice));
    alice.exec("SELECT kelvora.put_zone('MacLink')");
    alice.exec("SELECT kelvora.put_subscription('maclink-zone', 'MacLink')");
    int registered = 0;
    int pushes = 0;
    PostgresPushChannel channel([&server] {
        return CloudAccount::Read{
            CloudAccount::Read::Outcome::found,
            {server.connectionStringWithoutPassword(TestRole::alice), server.serverPassword(TestRole::alice)},
            std::nullopt};
    });
    channel.registerForRemoteNotifications({[&] { ++registered; }, [] {}, [&] { ++pushes; }});
    // The main thread looks at its events ten times a second, as a loop that waits would.
    auto answerEvents = [] {
        std::this_thread::sleep_for(100ms);
        QCoreApplication::processEvents();
    };
    while (registered == 0) answerEvents();

    for (auto _ : state) {
        pushes = 0;
        std::atomic<double> floodCpu = 0;
        const double cpuBefore = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::thread flooding([&] {
            const TestConnection connection(server.connectionString(flooder));
            const double own = threadCpuSeconds();
            while (std::chrono::steady_clock::now() - start < floodLength) connection.exec(statement);
            floodCpu = threadCpuSeconds() - own;
        });
        while (std::chrono::steady_clock::now() - start < floodLength + 1s) answerEvents();
        flooding.join();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpuShareOfACore"] = (processCpuSeconds() - cpuBefore - floodCpu) / wall;
        state.counters["pushes"] = pushes;
    }
}

void BM_FloodFromAnotherAccount(benchmark::State& state) {
    flood(state, TestRole::bob,
          "SELECT pg_notify(guess, n::text) FROM unnest(ARRAY['kelvora:alice', 'alice', 'kelvora']) AS guess, "
          "generate_series(1, 100) AS n");
}
BENCHMARK(BM_FloodFromAnotherAccount)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// What a flood would cost if the channel could be named: bursts of 100, each one push.
void BM_BurstsOnTheOwnChannel(benchmark::State& state) {
    flood(state, TestRole::alice,
          "SELECT pg_notify(kelvora.notification_channel(), n::text) FROM generate_series(1, 100) AS n");
}
BENCHMARK(BM_BurstsOnTheOwnChannel)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kelvora

int main(int argc, char** argv) { return kelvora::bench::runWithApplication(argc, argv); }
