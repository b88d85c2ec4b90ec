// One processes read (ProcessTable::sample: every process's counters, the
// largest ones' proportional sets, the shown ones' names) at 500 and 5,000
// processes, started here as sleeping children, beside its floor (the bare
// listing and open/read/close of the same files, with the same calls, without
// parsing; and the listing with the stat files read again through descriptors
// kept open) and beside psutil's process_iter for the same figures. Then the
// machine as it is, read back to back and once every 2 and 5 seconds as the
// open popover reads it, when the kernel's caches have gone cold in between.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/linux/procfs/proc_processes.h"
#include "platform/linux/xdg/desktop_applications.h"
#include "readers/process_table.h"

namespace {

using kelvora::ProcessTable;
namespace platform = kelvora::platform;

// Sleeping children, so that the machine holds about the asked number of processes.
class Sleepers {
public:
    ~Sleepers() { resize(0); }
    void resize(size_t count) {
        while (children_.size() > count) {
            ::kill(children_.back(), SIGKILL);
            ::waitpid(children_.back(), nullptr, 0);
            children_.pop_back();
        }
        while (children_.size() < count) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            if (child < 0) break;
            children_.push_back(child);
        }
    }

private:
    std::vector<pid_t> children_;
};

Sleepers sleepers;

size_t processesNow() {
    size_t count = 0;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(proc)) count += e->d_name[0] >= '1' && e->d_name[0] <= '9';
        ::closedir(proc);
    }
    return count;
}

void machineWith(size_t processes) {
    sleepers.resize(0);
    const size_t others = processesNow();
    sleepers.resize(processes > others ? processes - others : 0);
}

// Which processes the table asks more of than their counters, so that the floor reads those files too.
class Recording final : public platform::ProcessList {
public:
    explicit Recording(std::shared_ptr<platform::ProcessList> list) : list_(std::move(list)) {}
    void read(std::vector<platform::ProcessCounters>& processes) override { list_->read(processes); }
    bool own(int32_t pid) override { return list_->own(pid); }
    uint64_t ticksPerSecond() const override { return list_->ticksPerSecond(); }
    std::optional<uint64_t> proportionalBytes(int32_t pid) override {
        proportional.insert(pid);
        return list_->proportionalBytes(pid);
    }
    platform::ProcessIdentity identity(int32_t pid) override {
        named.insert(pid);
        return list_->identity(pid);
    }
    std::unique_ptr<platform::ProcessHandle> open(int32_t pid, uint64_t startTime) override {
        return list_->open(pid, startTime);
    }
    std::set<int32_t> proportional;
    std::set<int32_t> named;

private:
    std::shared_ptr<platform::ProcessList> list_;
};

int readAt(int folder, const std::string& path, struct stat* info = nullptr) {
    std::array<char, 4096> buffer{};
    const int fd = ::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    if (info) ::fstat(fd, info);
    ssize_t total = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) total += got;
    ::close(fd);
    return static_cast<int>(total);
}

void BM_ProcessesFloor(benchmark::State& state) {
    machineWith(static_cast<size_t>(state.range(0)));
    // The files a read of the table reads beyond the stat lines, taken from a
    // read just before each round (untimed), so that the floor reads the same ones.
    auto recording = std::make_shared<Recording>(platform::makeProcessList(platform::Sysroot("/")));
    ProcessTable table(recording, std::make_shared<platform::DesktopApplications>());
    table.sample();
    std::vector<int32_t> proportional;
    std::vector<int32_t> named;
    size_t proportionalReads = 0;
    std::array<char, 4096> link{};
    for (auto _ : state) {
        state.PauseTiming();
        recording->proportional.clear();
        recording->named.clear();
        table.sample();
        proportional.assign(recording->proportional.begin(), recording->proportional.end());
        named.assign(recording->named.begin(), recording->named.end());
        proportionalReads += proportional.size();
        state.ResumeTiming();
        DIR* proc = ::opendir("/proc");
        const int folder = ::dirfd(proc);
        while (const dirent* e = ::readdir(proc)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            struct stat info {};
            benchmark::DoNotOptimize(readAt(folder, std::string(e->d_name).append("/stat"), &info));
        }
        ::closedir(proc);
        const int again = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const int32_t pid : proportional)
            benchmark::DoNotOptimize(readAt(again, std::to_string(pid) + "/smaps_rollup"));
        for (const int32_t pid : named) {
            benchmark::DoNotOptimize(
                ::readlinkat(again, (std::to_string(pid) + "/exe").c_str(), link.data(), link.size()));
            benchmark::DoNotOptimize(readAt(again, std::to_string(pid) + "/cmdline"));
        }
        ::close(again);
    }
    state.counters["processes"] = static_cast<double>(processesNow());
    state.counters["smaps_rollup"] =
        benchmark::Counter(static_cast<double>(proportionalReads), benchmark::Counter::kAvgIterations);
}

// The lowest a read of every process's counters can go: the listing, and the
// stat files read again through descriptors opened before the round.
void BM_ProcessesKeptFloor(benchmark::State& state) {
    machineWith(static_cast<size_t>(state.range(0)));
    std::map<int32_t, int> kept;
    std::array<char, 4096> buffer{};
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& [pid, fd] : kept) ::close(fd);
        kept.clear();
        DIR* listed = ::opendir("/proc");
        while (const dirent* e = ::readdir(listed))
            if (e->d_name[0] >= '1' && e->d_name[0] <= '9')
                kept[std::atoi(e->d_name)] =
                    ::openat(::dirfd(listed), std::string(e->d_name).append("/stat").c_str(), O_RDONLY | O_CLOEXEC);
        ::closedir(listed);
        state.ResumeTiming();
        DIR* proc = ::opendir("/proc");
        while (const dirent* e = ::readdir(proc)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            const auto found = kept.find(std::atoi(e->d_name));
            if (found != kept.end()) benchmark::DoNotOptimize(::pread(found->second, buffer.data(), buffer.size(), 0));
        }
        ::closedir(proc);
    }
    for (const auto& [pid, fd] : kept) ::close(fd);
    state.counters["processes"] = static_cast<double>(processesNow());
}

void BM_ProcessesRead(benchmark::State& state) {
    machineWith(static_cast<size_t>(state.range(0)));
    auto recording = std::make_shared<Recording>(platform::makeProcessList(platform::Sysroot("/")));
    ProcessTable table(recording, std::make_shared<platform::DesktopApplications>());
    table.sample();
    size_t proportional = 0;
    for (auto _ : state) {
        recording->proportional.clear();
        benchmark::DoNotOptimize(table.sample());
        proportional += recording->proportional.size();
    }
    state.counters["processes"] = static_cast<double>(processesNow());
    state.counters["smaps_rollup"] =
        benchmark::Counter(static_cast<double>(proportional), benchmark::Counter::kAvgIterations);
}

// Once per interval, as the open popover reads, with the caches gone cold in
// between; timed in the thread's CPU time. Argument: the interval in ms.
template <typename Read>
void everyInterval(benchmark::State& state, Read read) {
    for (auto _ : state) {
        ::usleep(static_cast<useconds_t>(state.range(0)) * 1000);
        timespec before{}, after{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        read();
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        state.SetIterationTime(static_cast<double>(after.tv_sec - before.tv_sec) +
                               static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9);
    }
    state.counters["processes"] = static_cast<double>(processesNow());
}

void BM_ProcessesReadEveryInterval(benchmark::State& state) {
    machineWith(0);
    ProcessTable table(platform::makeProcessList(platform::Sysroot("/")),
                       std::make_shared<platform::DesktopApplications>());
    table.sample();
    everyInterval(state, [&] { benchmark::DoNotOptimize(table.sample()); });
}

// The least such a read can cost: one pread of each process's stat file,
// through descriptors opened beforehand, without even the listing.
void BM_ProcessesKeptFloorEveryInterval(benchmark::State& state) {
    machineWith(0);
    std::vector<int> kept;
    DIR* listed = ::opendir("/proc");
    while (const dirent* e = ::readdir(listed)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        const int fd = ::openat(::dirfd(listed), std::string(e->d_name).append("/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) kept.push_back(fd);  // one that ended meanwhile is not read
    }
    ::closedir(listed);
    std::array<char, 4096> buffer{};
    everyInterval(state, [&] {
        for (const int fd : kept) benchmark::DoNotOptimize(::pread(fd, buffer.data(), buffer.size(), 0));
    });
    for (const int fd : kept) ::close(fd);
}

// psutil times itself (median of 5 rounds); its figure is taken as one manual iteration.
void BM_ProcessesPsutil(benchmark::State& state) {
    machineWith(static_cast<size_t>(state.range(0)));
    const std::string command = "/usr/bin/python3 " KELVORA_SOURCE_DIR "/bench/psutil_processes.py " +
                                std::to_string(state.range(0) > 1000 ? 2 : 10) + " 2>/dev/null";
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        std::array<char, 64> line{};
        const bool read = pipe && std::fgets(line.data(), line.size(), pipe) != nullptr;
        if (pipe) ::pclose(pipe);
        if (!read) {
            state.SkipWithError("python3-psutil is not installed");
            return;
        }
        state.SetIterationTime(std::strtod(line.data(), nullptr) / 1e6);
    }
}

// 0: the machine as it is, with no sleepers added.
void atEachSize(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
}
// The interval in ms; ten reads, each timed alone.
void atEachInterval(benchmark::internal::Benchmark* b) {
    b->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(10);
}
BENCHMARK(BM_ProcessesFloor)->Apply(atEachSize);
BENCHMARK(BM_ProcessesKeptFloor)->Apply(atEachSize);
BENCHMARK(BM_ProcessesRead)->Apply(atEachSize);
BENCHMARK(BM_ProcessesKeptFloorEveryInterval)->Apply(atEachInterval);
BENCHMARK(BM_ProcessesReadEveryInterval)->Apply(atEachInterval);
BENCHMARK(BM_ProcessesPsutil)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

// Each read and psutil's beside the floor, with the goals they are held to.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                (run.run_type == Run::RT_Iteration && run.run_name.function_name == "BM_ProcessesPsutil"))
                medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-10s %12s %12s %12s %12s  %s\n", "processes", "floor µs", "kept µs", "read µs", "psutil µs",
                    "");
        for (const std::string n : {"500", "5000"}) {
            const double floor = medians["BM_ProcessesFloor/" + n];
            const double kept = medians["BM_ProcessesKeptFloor/" + n];
            const double read = medians["BM_ProcessesRead/" + n];
            const double psutil = medians["BM_ProcessesPsutil/" + n];
            std::printf(
                "%-10s %12.1f %12.1f %12.1f %12.1f  read %.2f x the floor (goal < 1.3), %.2f x the kept "
                "floor, psutil %.1f x the read (goal >= 3)\n",
                n.c_str(), floor, kept, read, psutil, floor > 0 ? read / floor : 0, kept > 0 ? read / kept : 0,
                read > 0 ? psutil / read : 0);
        }
        const double kept = medians["BM_ProcessesKeptFloor/0"];
        const double read = medians["BM_ProcessesRead/0"];
        if (read > 0)
            std::printf("%-10s %12.1f %12.1f %12.1f %12s  read %.2f x the kept floor, back to back\n", "as it is",
                        medians["BM_ProcessesFloor/0"], kept, read, "-", kept > 0 ? read / kept : 0);
        // The open popover reads every process once per sample: what that
        // alone takes of a core, against the open popover's whole goal.
        for (const auto& [interval, goal] : {std::pair{2000, 0.06}, std::pair{5000, 0.03}}) {
            const std::string n = std::to_string(interval);
            const double coldKept = times["BM_ProcessesKeptFloorEveryInterval/" + n];
            const double coldRead = times["BM_ProcessesReadEveryInterval/" + n];
            if (coldRead <= 0) continue;
            const double share = coldRead / (interval * 1e3) * 100;
            std::printf(
                "every %d s: kept floor %.1f µs, read %.1f µs (%.2f x that floor), %.3f %% of a core: "
                "%.0f %% of the open popover's %.2f %%\n",
                interval / 1000, coldKept, coldRead, coldKept > 0 ? coldRead / coldKept : 0, share, share / goal * 100,
                goal);
        }
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> times;  // of the runs that repeat nothing
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    sleepers.resize(0);
    benchmark::Shutdown();
    return 0;
}
