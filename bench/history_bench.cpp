// The kept history's costs: one minute's write (one transaction), the 7-day
// chart's read from a file holding a full year, `kelvora --history --since 7d`
// (in process and as the real program), the size a year leaves the file at,
// and the store's idle CPU with the history kept against not kept.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <spawn.h>

#include "app/application_start.h"
#include "application_bench_main.h"
#include "cli/history_command.h"
#include "platform/history_database.h"
#include "platform/linux/desktop/boottime_scheduler.h"
#include "platform/logger.h"
#include "store/app_settings.h"
#include "store/history_recorder.h"
#include "store/history_retention.h"
#include "store/system_store.h"

// posix_spawn takes the child's environment as an argument; passing this one hands on the
// XDG_STATE_HOME set just before the spawns.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Drops the messages, so that logging neither adds to the timed work nor mixes with the printed
// results.
struct SilentLog final : kelvora::platform::Logger {
    void error(const std::string&) override {}
};

std::unique_ptr<kelvora::platform::HistoryDatabase> openWriter(const fs::path& path) {
    return kelvora::platform::openHistoryDatabase(path, kelvora::platform::HistoryAccess::write,
                                                  std::make_shared<SilentLog>());
}

// Varies some figures with the position in the hour, so that rows are not all alike. At half past,
// wave is 0.5: the second field is 0.35, the fifth 53 and the eighth 60000.
kelvora::platform::HistoryRow fullRow(int64_t time) {
    const double wave = static_cast<double>(time % 3600) / 3600;
    return {time, 0.2 + 0.3 * wave, 0.55, 0.1, 48 + 10 * wave, 41, 14.5, 120000 * wave, 9000, 3.2e11};
}

// Seconds since the epoch, cut down to a whole minute: 125 s gives 120. Dividing one duration by
// another yields a plain count.
int64_t minuteNow() { return floor<minutes>(system_clock::now()).time_since_epoch() / seconds(1); }

// A file as a year of running leaves it: 400 days of minutes, each written and
// rolled up as the recorder does. Made once per process and kept for the reads.
const fs::path& yearFile() {
    // Static, because the folder is deleted with this object: it must outlive every benchmark that
    // reads the file. It is also declared before path, whose initializer uses it.
    static const QTemporaryDir folder;
    static const fs::path path = [] {
        fs::path file = fs::path(folder.path().toStdString()) / "kelvora" / "history.sqlite3";
        auto db = openWriter(file);
        kelvora::HistoryRetention retention;
        const int64_t now = minuteNow();
        // 400 days of 1440 minutes make 576,000 writes, ending one minute before now.
        for (int64_t t = now - int64_t{400} * 86400; t < now; t += 60) {
            db->writeMinute(fullRow(t));
            // The retention answers after each minute whether a roll-up is due; an empty answer
            // means none. Rolling up as the rows go in, not once at the end, is what gives the
            // file the shape of a long run.
            if (const auto cutoffs = retention.afterMinute(t)) db->rollUp(cutoffs->minutesBefore, cutoffs->hoursBefore);
        }
        return file;
    }();
    return path;
}

// The error_code overload reports failure without throwing, so a file that is not there, such as
// an absent -wal, counts as 0 bytes.
uint64_t sizeOf(const fs::path& path) {
    std::error_code ignored;
    const auto size = fs::file_size(path, ignored);
    return ignored ? 0 : size;
}

void BM_WriteMinute(benchmark::State& state) {
    const QTemporaryDir folder;
    auto db = openWriter(fs::path(folder.path().toStdString()) / "history.sqlite3");
    // Each iteration moves on by 60 s before it writes, so no two rows share a time; the times run
    // ahead of the clock.
    int64_t t = minuteNow();
    for (auto _ : state) benchmark::DoNotOptimize(db->writeMinute(fullRow(t += 60)));
}
BENCHMARK(BM_WriteMinute)->Unit(benchmark::kMicrosecond);

void BM_YearFileSize(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(yearFile());
    const fs::path& file = yearFile();
    state.counters["file_MiB"] = static_cast<double>(sizeOf(file)) / (1 << 20);
    state.counters["wal_MiB"] = static_cast<double>(sizeOf(file.string() + "-wal")) / (1 << 20);
    auto reader = kelvora::platform::openHistoryDatabase(file, kelvora::platform::HistoryAccess::read,
                                                         std::make_shared<SilentLog>());
    state.counters["rows"] = static_cast<double>(reader->rowsSince(0).size());
}
// One iteration only: yearFile() fills the file on its first call in the process and just returns
// the path afterwards, so further iterations would time nothing.
BENCHMARK(BM_YearFileSize)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ReadWeekForChart(benchmark::State& state) {
    // Opened before the loop, which also builds the year file if no earlier benchmark has; the
    // timing then covers only the query and its rows.
    auto reader = kelvora::platform::openHistoryDatabase(yearFile(), kelvora::platform::HistoryAccess::read,
                                                         std::make_shared<SilentLog>());
    size_t rows = 0;
    for (auto _ : state) rows = reader->rowsSince(minuteNow() - int64_t{7} * 86400).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReadWeekForChart)->Unit(benchmark::kMillisecond);

void BM_HistoryCommandWeek(benchmark::State& state) {
    const bool json = state.range(0) != 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // Fresh streams on each pass, so bytes is the output of one run and not a growing total.
        std::ostringstream out, err;
        kelvora::HistoryCommand::run("7d", json, yearFile(), system_clock::now(), out, err);
        bytes = out.str().size();
    }
    state.counters["output_KiB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_HistoryCommandWeek)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The real program, start to exit, its output thrown away.
void BM_HistoryProgramWeek(benchmark::State& state) {
    // The file lies at kelvora/history.sqlite3 under the temporary folder, so two parents up is
    // the folder to give the program as its state home. The layout in yearFile() and this line
    // must change together.
    const fs::path state_home = yearFile().parent_path().parent_path();
    setenv("XDG_STATE_HOME", state_home.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Redirects descriptor 1 in the child alone; this process keeps its own output, and the
    // child's error output still shows.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The argument list takes pointers to writable characters, hence arrays instead of string
    // literals.
    char program[] = KELVORA_EXECUTABLE;
    char history[] = "--history", since[] = "--since", week[] = "7d";
    char* argv[] = {program, history, since, week, nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        // posix_spawn returns the error number itself. Leaving by break, not return, still reaches
        // the destroy call below.
        if (posix_spawn(&child, program, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start kelvora");
            break;
        }
        int status = 0;
        // Waiting makes the iteration last until the program exits, and reaps the child so that
        // none pile up.
        waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}
// Wall time is needed because the work happens in the child, whose CPU time is not counted in this
// process's own.
BENCHMARK(BM_HistoryProgramWeek)->Unit(benchmark::kMillisecond)->UseRealTime();

// User plus system time of the whole process, so work on the collector's thread is included: 2 s
// and 500,000 µs give 2.5.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Text that is not a number reads as 0 and is raised to 1, which keeps the divisions by this
// length valid.
int idleSeconds() {
    const char* env = std::getenv("KELVORA_IDLE_SECONDS");
    return env ? std::max(1, std::atoi(env)) : 180;
}

// A real store on this machine at the 5 s interval, popover closed, with its
// history kept in a fresh file or not kept; CPU time over the run, which spans
// several minute writes.
void BM_IdleStoreHistory(benchmark::State& state) {
    const bool kept = state.range(0) != 0;
    const int seconds = idleSeconds();
    const QTemporaryDir folder;
    for (auto _ : state) {
        auto settings = std::make_unique<kelvora::AppSettings>();
        settings->setInterval(5);
        kelvora::SystemStore store(std::move(settings), kelvora::application_start::makeCollector(),
                                   kelvora::application_start::uploader(), kelvora::platform::systemScheduler());
        if (kept) {
            // The recorder gets a function that opens the database, not an open one, and is handed
            // over before the store starts.
            store.keepHistory(std::make_unique<kelvora::HistoryRecorder>(
                [path = fs::path(folder.path().toStdString()) / "history.sqlite3"] { return openWriter(path); }));
        }
        store.start();
        // Lets the store run for 3 s first, so that start-up stays out of the measurement.
        // QCoreApplication::exit only ends the running exec(), which is entered again for the
        // measured stretch.
        QTimer::singleShot(3000, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        const double cpuStart = cpuSeconds();
        QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        const double cpu = cpuSeconds() - cpuStart;
        state.counters["cpu_ms_per_min"] = cpu * 1000.0 * 60.0 / seconds;
        state.counters["core_percent"] = cpu / seconds * 100.0;
    }
}
// One iteration already lasts the whole idle stretch, and a second would overwrite the counters
// and reuse the history file.
BENCHMARK(BM_IdleStoreHistory)->ArgName("kept")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The throw-away profile matters because BM_IdleStoreHistory creates real AppSettings and changes
// their interval.
int main(int argc, char** argv) { return kelvora::bench::runInThrowAwayProfile(argc, argv); }
