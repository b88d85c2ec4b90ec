// The default-menu-bar sample (no optional parts: CPU and CPU temperature) on
// the recorded laptop, beside its floor: the bare reads of the same files,
// without parsing. The laptop's SMC is the hwmon one and holds no temperature
// keys, so every such sample reads the hwmon temperatures.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/collector.h"
#include "core/collector_readers.h"
#include "platform/linux/files/sysroot.h"
#include "platform/linux/sysfs/hwmon_chip.h"

namespace {

const std::string laptop = KELVORA_SOURCE_DIR "/tests/fixtures/sysroots/intel-hybrid-laptop";

// The files a default sample reads, in its order: the CPU ticks, then per
// temperature sensor its chip's power state (where the chip can sleep) and its input.
std::vector<std::string> sampledFiles() {
    const kelvora::platform::Sysroot root(laptop);
    std::vector<std::string> files{root.path("/proc/stat")};
    for (const auto& entry : root.list("/sys/class/hwmon")) {
        const std::string folder = "/sys/class/hwmon/" + entry;
        const kelvora::platform::HwmonChip chip(root, folder);
        const auto status = root.readLine(folder + "/device/power/runtime_status");
        for (int n : chip.temperatures()) {
            if (status && *status != "unsupported") files.push_back(root.path(folder + "/device/power/runtime_status"));
            files.push_back(root.path(folder + "/temp" + std::to_string(n) + "_input"));
        }
    }
    return files;
}

void BM_Floor(benchmark::State& state) {
    const auto files = sampledFiles();
    char buffer[8192];
    for (auto _ : state) {
        for (const auto& file : files) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            ::close(fd);
        }
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Floor);

// The collector's own work, on the calling thread.
void BM_DefaultSample(benchmark::State& state) {
    kelvora::CollectorReaders readers(kelvora::platform::currentMachine());
    readers.sample(kelvora::SampleParts::none);
    for (auto _ : state) benchmark::DoNotOptimize(readers.sample(kelvora::SampleParts::none));
}
BENCHMARK(BM_DefaultSample);

// The same through the collector's serial thread, as the store asks for it.
void BM_DefaultSampleViaCollector(benchmark::State& state) {
    kelvora::Collector collector(kelvora::platform::currentMachine());
    collector.sample(kelvora::SampleParts::none).get();
    for (auto _ : state) benchmark::DoNotOptimize(collector.sample(kelvora::SampleParts::none).get());
}
BENCHMARK(BM_DefaultSampleViaCollector);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("KELVORA_SYSROOT", laptop.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.nanoseconds;
    if (t.count("BM_Floor") && t.count("BM_DefaultSample") && t.at("BM_Floor") > 0) {
        std::printf("default sample / floor: %.2f (limit 1.5)\n", t.at("BM_DefaultSample") / t.at("BM_Floor"));
        if (t.count("BM_DefaultSampleViaCollector"))
            std::printf("via the collector thread / floor: %.2f\n",
                        t.at("BM_DefaultSampleViaCollector") / t.at("BM_Floor"));
    }
    benchmark::Shutdown();
    return 0;
}
