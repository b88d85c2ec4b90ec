// Collector::sample on this machine, each set beside its floor: the bare
// open/read/close of the same kernel files and the same calls, without parsing.
// Prints at the end, in one table, each floor, the readers alone, the samples
// through the collector (wall and CPU time) and the same figures gathered by
// psutil when it is installed, with the goals they are held to.
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/collector.h"
#include "core/collector_readers.h"
#include "platform/serial_executor.h"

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
    // GPU: for each card that reports its load, its power state and load. The
    // class folders are listed once a minute, so not on every sample.
    static const auto cards = listFolder("/sys/class/drm");
    for (const auto& card : cards) {
        const std::string device = "/sys/class/drm/" + card + "/device/";
        if (::access((device + "gpu_busy_percent").c_str(), R_OK) != 0) continue;
        readFile(device + "power/runtime_status");
        readFile(device + "gpu_busy_percent");
    }
    // Memory: the statistics, the pressure, the swap figures.
    readFile("/proc/meminfo");
    readFile("/proc/pressure/memory");
    // Battery: every supply's type (and online), the battery's own figures.
    static const auto supplies = listFolder("/sys/class/power_supply");
    for (const auto& supply : supplies) {
        const std::string folder = "/sys/class/power_supply/" + supply + "/";
        readFile(folder + "type");
        readFile(folder + "online");
        for (const char* file :
             {"scope", "present", "capacity", "charge_full", "charge_full_design", "cycle_count", "status"})
            readFile(folder + file);
    }
    // Network and disk.
    readFile("/proc/net/dev");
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
    Collector collector(kelvora::platform::currentMachine());
    collector.sample(parts).get();  // primes the deltas
    for (auto _ : state) benchmark::DoNotOptimize(collector.sample(parts).get());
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
template <typename Executor, typename Reads>
void floorOnExecutorLoop(benchmark::State& state, Reads reads) {
    Executor executor;
    for (auto _ : state) {
        std::promise<void> done;
        executor.post([&] {
            reads();
            done.set_value();
        });
        done.get_future().wait();
    }
}

// The least a hand-over and back can cost with the worker left wherever the
// scheduler wakes it: one thread, a condition variable, no pinning.
class UnpinnedWorker {
public:
    UnpinnedWorker() : thread_([this] { run(); }) {}
    ~UnpinnedWorker() {
        post({});
        thread_.join();
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            job_ = std::move(job);
            posted_ = true;
        }
        wake_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return posted_; });
                posted_ = false;
                job = std::move(job_);
            }
            if (!job) return;
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool posted_ = false;
    std::thread thread_;
};

using kelvora::platform::SerialExecutor;

void BM_DefaultSample(benchmark::State& state) { sampleLoop(state, SampleParts::none); }
void BM_DefaultFloorOnExecutor(benchmark::State& state) {
    floorOnExecutorLoop<SerialExecutor>(state, [] { defaultFloor(temperatureFiles()); });
}
void BM_FullFloorOnExecutor(benchmark::State& state) {
    floorOnExecutorLoop<SerialExecutor>(state, [] { fullFloor(temperatureFiles(), fanFiles()); });
}
void BM_FullFloorOnUnpinnedThread(benchmark::State& state) {
    floorOnExecutorLoop<UnpinnedWorker>(state, [] { fullFloor(temperatureFiles(), fanFiles()); });
}
void BM_DefaultReaders(benchmark::State& state) { readersLoop(state, SampleParts::none); }
void BM_DefaultFloor(benchmark::State& state) {
    for (auto _ : state) defaultFloor(temperatureFiles());
}
void BM_FullSample(benchmark::State& state) { sampleLoop(state, SampleParts::all); }
void BM_FullReaders(benchmark::State& state) { readersLoop(state, SampleParts::all); }
void BM_FullFloor(benchmark::State& state) {
    for (auto _ : state) fullFloor(temperatureFiles(), fanFiles());
}

// Wall-clock time throughout (the samples' work runs on the collector's thread);
// the CPU column is that of the whole process, both threads together. Five
// rounds each; the table takes their medians.
#define KELVORA_BENCH(name)             \
    BENCHMARK(name)                     \
        ->Unit(benchmark::kMicrosecond) \
        ->MinTime(0.5)                  \
        ->Repetitions(5)                \
        ->ReportAggregatesOnly(true)    \
        ->UseRealTime()                 \
        ->MeasureProcessCPUTime()
KELVORA_BENCH(BM_DefaultFloor);
KELVORA_BENCH(BM_DefaultFloorOnExecutor);
KELVORA_BENCH(BM_DefaultReaders);
KELVORA_BENCH(BM_DefaultSample);
KELVORA_BENCH(BM_FullFloor);
KELVORA_BENCH(BM_FullFloorOnExecutor);
KELVORA_BENCH(BM_FullFloorOnUnpinnedThread);
KELVORA_BENCH(BM_FullReaders);
KELVORA_BENCH(BM_FullSample);

// Shows the runs as usual and keeps the median of each one's times per iteration.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double wall = 0;
        double cpu = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    Times of(const std::string& name) const {
        auto it = times.find(name);
        return it == times.end() ? Times{} : it->second;
    }
    std::map<std::string, Times> times;
};

// psutil's median time for the figures of a full sample, in µs; 0 without psutil.
double psutilFullSet() {
    const std::string command = "/usr/bin/python3 " KELVORA_SOURCE_DIR "/bench/psutil_full_set.py 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return 0;
    std::array<char, 64> line{};
    const bool read = std::fgets(line.data(), line.size(), pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::strtod(line.data(), nullptr) : 0;
}

void printTable(const MedianReporter& reporter) {
    auto row = [](const char* what, MedianReporter::Times t, const std::string& note = {}) {
        std::printf("%-38s %9.1f %9.1f  %s\n", what, t.wall, t.cpu, note.c_str());
    };
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    char note[160];
    std::printf("\n%-38s %9s %9s\n", "median of 5 rounds, per sample", "wall µs", "CPU µs");
    for (const std::string set : {"Default", "Full"}) {
        const auto floor = reporter.of("BM_" + set + "Floor");
        const auto readers = reporter.of("BM_" + set + "Readers");
        const auto sample = reporter.of("BM_" + set + "Sample");
        row((set + " floor").c_str(), floor);
        const auto onExecutor = reporter.of("BM_" + set + "FloorOnExecutor");
        std::snprintf(note, sizeof note, "%.2f x the floor in wall time, %.2f x in CPU time",
                      ratio(onExecutor.wall, floor.wall), ratio(onExecutor.cpu, floor.cpu));
        row((set + " floor on the collector's thread").c_str(), onExecutor, note);
        if (set == "Full") {
            // No sample handed to a worker can cost less than these reads handed over the same way.
            const auto unpinned = reporter.of("BM_FullFloorOnUnpinnedThread");
            std::snprintf(note, sizeof note, "%.2f x the floor in wall time, %.2f x in CPU time",
                          ratio(unpinned.wall, floor.wall), ratio(unpinned.cpu, floor.cpu));
            row("Full floor on an unpinned thread", unpinned, note);
        }
        std::snprintf(note, sizeof note, "%.2f x the floor", ratio(readers.wall, floor.wall));
        row((set + " readers alone").c_str(), readers, note);
        std::snprintf(note, sizeof note, "%.2f x the floor in wall time, %.2f x in CPU time (goal: %s)",
                      ratio(sample.wall, floor.wall), ratio(sample.cpu, floor.cpu),
                      set == "Full" ? "CPU at most 1.5 x" : "at most 2 x");
        row((set + " sample through the collector").c_str(), sample, note);
    }
    const auto full = reporter.of("BM_FullSample");
    if (full.wall <= 0) return;  // not asked for
    const double psutil = psutilFullSet();
    if (psutil <= 0) {
        std::printf("psutil's full set: not measured (python3-psutil is not installed)\n");
        return;
    }
    std::snprintf(note, sizeof note, "the full sample through the collector is %.2f x faster (goal: at least 4 x)",
                  ratio(psutil, full.wall));
    std::printf("%-38s %9.1f %9s  %s\n", "psutil's full set", psutil, "", note);
}

}  // namespace

int main(int argc, char** argv) {
    ::unsetenv("KELVORA_SYSROOT");  // the floors read this machine's files, so must the samples
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter);
    benchmark::Shutdown();
    return 0;
}
