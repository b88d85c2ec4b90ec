// What the alert rules add to each sample of the store: the rules run over
// the sample already taken (here an ordinary sample of a recorded laptop),
// with every rule on, with the switch off, and while alerts are active; beside
// the ordinary sample itself on the same recording, the cost they ride on.
#include <benchmark/benchmark.h>

#include "core/collector_readers.h"
#include "platform/linux/linux_machine.h"
#include "store/alert_monitor.h"

namespace {

using kelvora::AlertMonitor;
using kelvora::AlertSettings;
using kelvora::MacSnapshot;

kelvora::platform::Machine laptop() {
    using namespace kelvora::platform;
    return linux_machine::machineUnder(Sysroot(KELVORA_SOURCE_DIR "/tests/fixtures/sysroots/intel-hybrid-laptop"));
}

// An ordinary sample (the default menu bar) of the recording, with every
// figure the rules watch.
MacSnapshot ordinarySample(double cpuCelsius) {
    kelvora::CollectorReaders readers(laptop());
    readers.sample(kelvora::SampleParts::none);
    MacSnapshot s =
        readers.sample(kelvora::SampleParts::memory | kelvora::SampleParts::battery | kelvora::SampleParts::disk);
    if (s.temperatures) s.temperatures->cpuMax = cpuCelsius;
    return s;
}

// What the store does with each sample: evaluate, then take the active list to compare.
void watchLoop(benchmark::State& state, const AlertSettings& settings, double cpuCelsius) {
    MacSnapshot sample = ordinarySample(cpuCelsius);
    AlertMonitor monitor;
    for (auto _ : state) {
        sample.date += std::chrono::seconds(5);
        auto fired = monitor.evaluate(sample, settings);
        auto active = monitor.active();
        benchmark::DoNotOptimize(fired);
        benchmark::DoNotOptimize(active);
    }
}

void BM_AlertRulesOn(benchmark::State& state) { watchLoop(state, AlertSettings{}, 60); }

void BM_AlertRulesOff(benchmark::State& state) {
    AlertSettings off;
    off.enabled = false;
    watchLoop(state, off, 60);
}

void BM_AlertRulesWhileHot(benchmark::State& state) { watchLoop(state, AlertSettings{}, 97); }

void BM_OrdinarySampleOfTheRecording(benchmark::State& state) {
    kelvora::CollectorReaders readers(laptop());
    for (auto _ : state) benchmark::DoNotOptimize(readers.sample(kelvora::SampleParts::none));
}

BENCHMARK(BM_AlertRulesOn);
BENCHMARK(BM_AlertRulesOff);
BENCHMARK(BM_AlertRulesWhileHot);
BENCHMARK(BM_OrdinarySampleOfTheRecording)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
