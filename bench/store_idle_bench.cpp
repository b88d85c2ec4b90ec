// The running store's idle cost: a real SystemStore on this machine at the 2 s
// and 5 s intervals with the popover closed, with the alert rules on (the
// default) and off, a minute each, reporting CPU time
// per minute, resident memory at start and end, and the loop's mean period (a
// tick plus the interval) with its ratio to the interval.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <QCoreApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "app/application_start.h"
#include "application_bench_main.h"
#include "core/collector.h"
#include "link/mac_link_uploader.h"
#include "platform/linux/desktop/boottime_scheduler.h"
#include "store/app_settings.h"
#include "store/system_store.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

int runSeconds() {
    const char* env = std::getenv("KELVORA_IDLE_SECONDS");
    return env ? std::max(1, std::atoi(env)) : 60;
}

void BM_IdleStore(benchmark::State& state) {
    const int interval = static_cast<int>(state.range(0));
    const bool alertsOn = state.range(1) != 0;
    const int seconds = runSeconds();
    for (auto _ : state) {
        auto settings = std::make_unique<kelvora::AppSettings>();
        settings->setInterval(interval);
        kelvora::AlertSettings alerts;
        alerts.enabled = alertsOn;
        settings->setAlerts(alerts);
        kelvora::SystemStore store(std::move(settings), kelvora::application_start::makeCollector(),
                                   kelvora::application_start::uploader(), kelvora::platform::systemScheduler());
        store.start();
        // Let the first samples and allocations settle before measuring.
        QTimer::singleShot(3000, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        // Every tick publishes a snapshot (each carries its own date), so its arrivals mark the loop's rhythm.
        std::vector<std::chrono::steady_clock::time_point> ticks;
        QObject::connect(&store, &kelvora::SystemStore::snapshotChanged,
                         [&ticks] { ticks.push_back(std::chrono::steady_clock::now()); });
        const double rssStart = residentMiB();
        const double cpuStart = cpuSeconds();
        QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        const double cpu = cpuSeconds() - cpuStart;
        const double rssEnd = residentMiB();
        if (ticks.size() >= 2) {
            const double period = std::chrono::duration<double>(ticks.back() - ticks.front()).count() /
                                  static_cast<double>(ticks.size() - 1);
            state.counters["period_s"] = period;
            state.counters["period_ratio"] = period / interval;
        }
        state.counters["cpu_ms_per_min"] = cpu * 1000.0 * 60.0 / seconds;
        state.counters["core_percent"] = cpu / seconds * 100.0;
        state.counters["rss_start_MiB"] = rssStart;
        state.counters["rss_end_MiB"] = rssEnd;
    }
}
BENCHMARK(BM_IdleStore)
    ->ArgNames({"interval", "alerts"})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({5, 1})
    ->Args({5, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return kelvora::bench::runInThrowAwayProfile(argc, argv); }
