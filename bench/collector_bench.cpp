// Collector::sample on this machine, each set beside its floor: the bare
// open/read/close of the same kernel files and the same calls, without parsing.
// Prints the ratio of each sample to its floor at the end.
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "core/collector.h"
#include "core/collector_readers.h"
#include "core/serial_executor.h"

namespace {

using kelvora::Collector;
using kelvora::SampleParts;

void readFile(const std::string& path) {
    char buffer[16384];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

// Files under folder whose names start with prefix and end with suffix.
std::vector<std::string> matching(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    std::vector<std::string> paths;
    for (const auto& chip : listFolder(folder)) {
        const std::string chipFolder = std::string(folder).append("/").append(chip);
        for (const auto& name : listFolder(chipFolder))
            if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                paths.push_back(std::string(chipFolder).append("/").append(name));
    }
    return paths;
}

// What every sample reads: the CPU ticks and the temperature sensors.
void defaultFloor(const std::vector<std::string>& temperatures) {
    readFile("/proc/stat");
    for (const auto& path : temperatures) readFile(path);
}

void fullFloor(const std::vector<std::string>& temperatures, const std::vector<std::string>& fans) {
    defaultFloor(temperatures);
    for (const auto& path : fans) readFile(path);
    // GPU: the cards and, for each that reports its load, its power state and load.
    for (const auto& card : listFolder("/sys/class/drm")) {
        const std::string device = "/sys/class/drm/" + card + "/device/";
        if (::access((device + "gpu_busy_percent").c_str(), R_OK) != 0) continue;
        readFile(device + "power/runtime_status");
        readFile(device + "gpu_busy_percent");
    }
    // Memory: the statistics, the pressure, the swap figures.
    readFile("/proc/meminfo");
    readFile("/proc/pressure/memory");
    // Battery: every supply's type (and online), the battery's own figures.
    for (const auto& supply : listFolder("/sys/class/power_supply")) {
        const std::string folder = "/sys/class/power_supply/" + supply + "/";
        readFile(folder + "type");
        readFile(folder + "online");
        for (const char* file : {"scope", "present", "capacity", "charge_full", "charge_full_design", "cycle_count",
                                 "status"})
            readFile(folder + file);
    }
    // Network and disk.
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) == 0) ::freeifaddrs(interfaces);
    struct statvfs volume {};
    ::statvfs("/", &volume);
    benchmark::DoNotOptimize(volume);
}

const std::vector<std::string>& temperatureFiles() {
    static const auto files = matching("/sys/class/hwmon", "temp", "_input");
    return files;
}

const std::vector<std::string>& fanFiles() {
    static const auto files = matching("/sys/class/hwmon", "fan", "_input");
    return files;
}

void sampleLoop(benchmark::State& state, SampleParts parts) {
    Collector collector;
    collector.sample(parts).get();  // primes the deltas
    for (auto _ : state) benchmark::DoNotOptimize(collector.sample(parts).get());
}

// The same samples with a caller that polls for the result instead of sleeping
// on it: the difference is the time a sleeping thread takes to be woken, which
// on a virtual machine whose idle CPUs halt is most of the hand-off.
void polledSampleLoop(benchmark::State& state, SampleParts parts) {
    Collector collector;
    collector.sample(parts).get();
    std::atomic<bool> done{false};
    for (auto _ : state) {
        done.store(false, std::memory_order_relaxed);
        collector.sample(parts, [&](kelvora::MacSnapshot s) {
            benchmark::DoNotOptimize(s);
            done.store(true, std::memory_order_release);
        });
        while (!done.load(std::memory_order_acquire)) {
        }
    }
}

// The collector's readers called directly, without the hand-off to its thread.
void readersLoop(benchmark::State& state, SampleParts parts) {
    kelvora::CollectorReaders readers(kelvora::platform::currentMachine());
    readers.sample(parts);
    for (auto _ : state) benchmark::DoNotOptimize(readers.sample(parts));
}

// The floor's reads made the way a sample must make them: on the collector's own
// thread, handed over and back. This is the floor of the runtime model, where
// no sample may run on its caller's thread.
template <typename Reads>
void floorOnExecutorLoop(benchmark::State& state, Reads reads) {
    kelvora::SerialExecutor executor;
    for (auto _ : state) {
        std::promise<void> done;
        executor.post([&] {
            reads();
            done.set_value();
        });
        done.get_future().wait();
    }
}

void BM_DefaultSample(benchmark::State& state) { sampleLoop(state, SampleParts::none); }
void BM_DefaultFloorOnExecutor(benchmark::State& state) {
    floorOnExecutorLoop(state, [] { defaultFloor(temperatureFiles()); });
}
void BM_FullFloorOnExecutor(benchmark::State& state) {
    floorOnExecutorLoop(state, [] { fullFloor(temperatureFiles(), fanFiles()); });
}
void BM_DefaultReaders(benchmark::State& state) { readersLoop(state, SampleParts::none); }
void BM_DefaultSamplePolled(benchmark::State& state) { polledSampleLoop(state, SampleParts::none); }
void BM_DefaultFloor(benchmark::State& state) {
    for (auto _ : state) defaultFloor(temperatureFiles());
}
void BM_FullSample(benchmark::State& state) { sampleLoop(state, SampleParts::all); }
void BM_FullReaders(benchmark::State& state) { readersLoop(state, SampleParts::all); }
void BM_FullSamplePolled(benchmark::State& state) { polledSampleLoop(state, SampleParts::all); }
void BM_FullFloor(benchmark::State& state) {
    for (auto _ : state) fullFloor(temperatureFiles(), fanFiles());
}

// Wall-clock time throughout (the samples' work runs on the collector's thread);
// the CPU column is that of the whole process, both threads together.
BENCHMARK(BM_DefaultSample)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DefaultSamplePolled)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_DefaultReaders)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_DefaultFloor)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DefaultFloorOnExecutor)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_FullSample)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_FullSamplePolled)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_FullReaders)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_FullFloor)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_FullFloorOnExecutor)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

// Shows the runs as usual and keeps each one's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
            cpuTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
};

}  // namespace

int main(int argc, char** argv) {
    ::unsetenv("KELVORA_SYSROOT");  // the floors read this machine's files, so must the samples
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto of = [](const std::map<std::string, double>& times, const std::string& name) {
        auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    };
    for (const std::string set : {"Default", "Full"}) {
        const double floor = of(reporter.times, "BM_" + set + "Floor");
        const double floorCPU = of(reporter.cpuTimes, "BM_" + set + "Floor");
        if (floor <= 0 || floorCPU <= 0) continue;
        const double floorOnExecutor = of(reporter.times, "BM_" + set + "FloorOnExecutor");
        std::printf("%s sample / floor: %.2f (CPU time: %.2f; caller polling: %.2f; readers alone: %.2f)\n",
                    set.c_str(), of(reporter.times, "BM_" + set + "Sample") / floor,
                    of(reporter.cpuTimes, "BM_" + set + "Sample") / floorCPU,
                    of(reporter.times, "BM_" + set + "SamplePolled") / floor,
                    of(reporter.times, "BM_" + set + "Readers") / floor);
        if (floorOnExecutor > 0)
            std::printf("%s sample / floor read on the collector's thread: %.2f\n", set.c_str(),
                        of(reporter.times, "BM_" + set + "Sample") / floorOnExecutor);
    }
    benchmark::Shutdown();
    return 0;
}
