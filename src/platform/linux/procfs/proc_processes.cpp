#include "platform/linux/procfs/proc_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux/files/kernel_text.h"
#include "platform/linux/procfs/proc_pid_stat.h"

namespace kelvora::platform {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// "<pid>/<file>" for openat under the /proc folder, without allocating.
struct PidPath {
    std::array<char, 48> text{};
    PidPath(int32_t pid, const char* file) {
        char* end = std::to_chars(text.data(), text.data() + 16, pid).ptr;
        *end++ = '/';
        for (const char* c = file; *c && end < text.data() + text.size() - 1; ++c) *end++ = *c;
        *end = '\0';
    }
    const char* c_str() const { return text.data(); }
};

class ProcProcessList;

constexpr size_t statLimit = 4096;

// Descriptors kept open from one read of the processes to the next: half of
// what this process may open, so that the rest of the program never runs
// short, and no more than a busy desktop's processes.
size_t keptDescriptorLimit() {
    constexpr rlim_t most = 4096;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    return static_cast<size_t>(std::min(most, limit.rlim_cur / 2));
}

class ProcProcessHandle final : public ProcessHandle {
public:
    ProcProcessHandle(ProcProcessList& list, int32_t pid, uint64_t startTime);
    SignalOutcome signal(int number) override;
    bool running() override;

private:
    ProcProcessList& list_;
    int32_t pid_;
    uint64_t startTime_;
    Descriptor pidfd_;
    bool pidfdsWork_ = false;
    bool gone_ = false;
    bool refuse_ = false;
};

class ProcProcessList final : public ProcessList {
public:
    explicit ProcProcessList(const Sysroot& root)
        : root_(root),
          folder_(root.path("/proc").string()),
          ticks_(static_cast<uint64_t>(std::max(1L, ::sysconf(_SC_CLK_TCK)))),
          pageSize_(static_cast<uint64_t>(std::max(1L, ::sysconf(_SC_PAGESIZE)))),
          user_(::geteuid()) {}

    ~ProcProcessList() override {
        for (const Kept& kept : kept_) ::close(kept.fd);
        if (loadAverage_ >= 0) ::close(loadAverage_);
    }

    void read(std::vector<ProcessCounters>& processes) override {
        readAt_ = std::chrono::steady_clock::now();
        size_t count = 0;
        keptBefore_.swap(kept_);
        kept_.clear();
        const auto newest = newestPid();
        if (newest && newest == newestPid_ && everyProcessKept_) {
            // No process has been made since the last read, and each one then is
            // kept open: there is nothing new to list, and one that ended reads as gone.
            Descriptor proc(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            for (Kept& kept : keptBefore_) {
                if (count == processes.size()) processes.emplace_back();
                if (readProcess(proc.get(), kept.pid, &kept, processes[count])) ++count;
            }
            processes.resize(count);
            // One that could not be read may have ended, or not (no descriptor
            // left to read it with): the next read lists /proc to be sure.
            everyProcessKept_ = count == keptBefore_.size() && kept_.size() == count;
            return;
        }
        newestPid_ = newest;
        size_t before = 0;
        DIR* folder = ::opendir(folder_.c_str());
        const int proc = folder ? ::dirfd(folder) : -1;
        while (const dirent* entry = folder ? ::readdir(folder) : nullptr) {
            int32_t pid = 0;
            const std::string_view name(entry->d_name);
            const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
            if (error != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
            // /proc lists in pid order, so a descriptor kept for a pid passed over is of a process gone.
            while (before < keptBefore_.size() && keptBefore_[before].pid < pid) ::close(keptBefore_[before++].fd);
            Kept* kept =
                before < keptBefore_.size() && keptBefore_[before].pid == pid ? &keptBefore_[before++] : nullptr;
            if (count == processes.size()) processes.emplace_back();
            if (readProcess(proc, pid, kept, processes[count])) ++count;  // else gone since the listing
        }
        for (; before < keptBefore_.size(); ++before) ::close(keptBefore_[before].fd);
        if (folder) ::closedir(folder);
        processes.resize(count);
        everyProcessKept_ = kept_.size() == count;
    }

    // The file's owner is the process's: its effective user. Looked up by
    // path each time, as a descriptor kept open would give the owner it had.
    bool own(int32_t pid) override {
        struct stat info {};
        const std::string path = folder_ + '/' + PidPath(pid, "stat").c_str();
        return ::fstatat(AT_FDCWD, path.c_str(), &info, 0) == 0 && info.st_uid == user_;
    }

    uint64_t ticksPerSecond() const override { return ticks_; }

    std::optional<uint64_t> proportionalBytes(int32_t pid) override {
        Descriptor proc(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string text;
        if (!proc.valid() || !readFile(proc.get(), PidPath(pid, "smaps_rollup"), text, 64u << 10)) return std::nullopt;
        std::string_view rest = text;
        while (!rest.empty()) {
            std::string_view line = kernel_text::nextLine(rest);
            if (!line.starts_with("Pss:")) continue;
            line.remove_prefix(4);
            line = kernel_text::trim(line);
            if (!line.ends_with(" kB")) return std::nullopt;
            const auto kib = kernel_text::parseInteger(line.substr(0, line.size() - 3));
            if (!kib || *kib < 0) return std::nullopt;
            return static_cast<uint64_t>(*kib) * 1024;
        }
        return std::nullopt;
    }

    ProcessIdentity identity(int32_t pid) override {
        ProcessIdentity identity;
        Descriptor proc(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!proc.valid()) return identity;
        std::array<char, 4096> target{};
        const ssize_t length = ::readlinkat(proc.get(), PidPath(pid, "exe").c_str(), target.data(), target.size());
        if (length > 0 && static_cast<size_t>(length) < target.size()) {
            identity.executable.assign(target.data(), static_cast<size_t>(length));
            // A program replaced while it runs is still named by its path.
            if (identity.executable.ends_with(" (deleted)"))
                identity.executable.resize(identity.executable.size() - 10);
        }
        std::string text;
        if (readFile(proc.get(), PidPath(pid, "cmdline"), text, 4096, true)) {
            const auto nul = text.find('\0');
            identity.firstArgument = text.substr(0, nul);
            identity.singleArgument =
                nul == std::string::npos || text.find_first_not_of('\0', nul) == std::string::npos;
        }
        return identity;
    }

    std::unique_ptr<ProcessHandle> open(int32_t pid, uint64_t startTime) override {
        return std::make_unique<ProcProcessHandle>(*this, pid, startTime);
    }

    bool recorded() const { return !root_.isHostRoot(); }

    // The start time of the process now holding pid, or absent when none does.
    std::optional<uint64_t> startTimeOf(int32_t pid, bool* zombie = nullptr) {
        Descriptor proc(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string text;
        if (!proc.valid() || !readFile(proc.get(), PidPath(pid, "stat"), text, statLimit)) return std::nullopt;
        const auto stat = ProcPidStat::parse(text);
        if (!stat || stat->pid != pid) return std::nullopt;
        if (zombie) *zombie = stat->state == 'Z' || stat->state == 'X';
        return stat->startTime;
    }

private:
    struct Kept {
        int32_t pid = 0;
        int fd = -1;  // its stat file; a kernel thread's schedstat file
        bool kernelThread = false;
        uint64_t ranFor = 0;                               // a kernel thread's run time in ns, as last read
        ProcessCounters counters;                          // a kernel thread's, as last read
        std::chrono::steady_clock::time_point lineReadAt;  // a kernel thread's stat line
    };

    // On this machine a process's stat file is kept open from read to read:
    // reading it again costs a third of opening, reading and closing it, and
    // it stays the file of the process it was opened for, so a pid handed out
    // again reads as gone and is opened anew.
    bool readProcess(int proc, int32_t pid, Kept* kept, ProcessCounters& process) {
        if (kept) {
            if (kept->kernelThread ? readKernelThread(proc, *kept, process) : readKept(*kept, process)) {
                kept_.push_back(std::move(*kept));
                return true;
            }
            ::close(kept->fd);
        }
        if (recorded() || kept_.size() >= keptLimit_)
            return readFile(proc, PidPath(pid, "stat"), text_, statLimit) && fill(text_, pid, process);
        Kept opened;
        opened.pid = pid;
        opened.fd = ::openat(proc, PidPath(pid, "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (opened.fd < 0) return false;
        bool kernelThread = false;
        const auto text = readAgain(opened.fd);
        if (!text || !fill(*text, pid, process, &kernelThread)) {
            ::close(opened.fd);
            return false;
        }
        if (kernelThread) keepKernelThread(proc, opened, process);
        kept_.push_back(std::move(opened));
        return true;
    }

    bool readKept(const Kept& kept, ProcessCounters& process) {
        const auto text = readAgain(kept.fd);
        return text && fill(*text, kept.pid, process);
    }

    // A kernel thread holds no memory of its own, and its run time is its CPU
    // time, a seventh of its stat line to read. So what is kept of it is its
    // run time; its stat line is read again only for its name, which may
    // change with the work it does, and not more than once a minute. Where
    // the kernel keeps no run times (all are 0), its stat line is read each time.
    static constexpr std::chrono::seconds kernelThreadNameKeptFor{60};

    void keepKernelThread(int proc, Kept& kept, ProcessCounters& process) {
        const int runTime = ::openat(proc, PidPath(kept.pid, "schedstat").c_str(), O_RDONLY | O_CLOEXEC);
        if (runTime < 0) return;
        const auto ran = readRunTime(runTime);
        if (!ran) {
            ::close(runTime);
            return;
        }
        ::close(kept.fd);
        kept.fd = runTime;
        kept.kernelThread = true;
        kept.ranFor = *ran;
        kept.lineReadAt = readAt_;
        kept.counters = process;
        ranInto(kept.counters, *ran);
        process = kept.counters;
    }

    bool readKernelThread(int proc, Kept& kept, ProcessCounters& process) {
        const auto ran = readRunTime(kept.fd);
        if (!ran) return false;
        const bool moved = *ran != kept.ranFor;
        if (!runTimesWork_ || (moved && readAt_ - kept.lineReadAt >= kernelThreadNameKeptFor)) {
            if (!readFile(proc, PidPath(kept.pid, "stat"), text_, statLimit) || !fill(text_, kept.pid, process))
                return false;
            kept.counters = process;
            kept.lineReadAt = readAt_;
        }
        kept.ranFor = *ran;
        ranInto(kept.counters, *ran);
        process = kept.counters;
        return true;
    }

    // A thread that has run counts its run time in clock ticks: what the user
    // and system times of its stat line add up to. One that never ran keeps its line's.
    void ranInto(ProcessCounters& counters, uint64_t ran) const {
        constexpr uint64_t second = 1'000'000'000;
        if (ran != 0) counters.cpuTicks = ran / second * ticks_ + ran % second * ticks_ / second;
    }

    // The pid handed out last, from /proc/loadavg: while it stays the same, no
    // process (nor thread) has been made. Absent under a recording, which is listed each time.
    std::optional<int32_t> newestPid() {
        if (recorded()) return std::nullopt;
        if (loadAverage_ < 0) loadAverage_ = ::open((folder_ + "/loadavg").c_str(), O_RDONLY | O_CLOEXEC);
        const auto text = loadAverage_ >= 0 ? readAgain(loadAverage_) : std::nullopt;
        if (!text) return std::nullopt;
        const std::string_view line = kernel_text::trim(*text);
        const auto space = line.rfind(' ');
        int32_t pid = 0;
        if (space == std::string_view::npos ||
            std::from_chars(line.data() + space + 1, line.data() + line.size(), pid).ec != std::errc())
            return std::nullopt;
        return pid;
    }

    // The first figure of a schedstat line: nanoseconds run. A kernel that
    // keeps no run times gives 0 for every thread; one that does, for a few.
    std::optional<uint64_t> readRunTime(int fd) {
        const auto text = readAgain(fd);
        uint64_t ran = 0;
        if (!text || std::from_chars(text->data(), text->data() + text->size(), ran).ec != std::errc())
            return std::nullopt;
        if (ran != 0) runTimesWork_ = true;
        return ran;
    }

    bool fill(std::string_view text, int32_t pid, ProcessCounters& process, bool* kernelThread = nullptr) const {
        const auto stat = ProcPidStat::parse(text);
        if (!stat || stat->pid != pid) return false;
        process.pid = pid;
        process.startTime = stat->startTime;
        process.cpuTicks = stat->userTicks + stat->systemTicks;
        process.residentBytes = stat->residentPages * pageSize_;
        process.command.assign(stat->command);
        if (kernelThread) *kernelThread = stat->kernelThread();
        return true;
    }

    // A kernel file is made whole at a read from its start, so one read gives all of it.
    std::optional<std::string_view> readAgain(int fd) {
        ssize_t got = 0;
        do got = ::pread(fd, buffer_.data(), buffer_.size(), 0);
        while (got < 0 && errno == EINTR);
        if (got <= 0 || static_cast<size_t>(got) == buffer_.size()) return std::nullopt;  // ESRCH: it has exited
        return std::string_view(buffer_.data(), static_cast<size_t>(got));
    }

    // The whole file into text. Under a recording only a regular file is read,
    // never waited on; a command line may be cut at limit (it is only shown).
    bool readFile(int proc, const PidPath& path, std::string& text, size_t limit, bool cut = false) const {
        Descriptor fd(::openat(proc, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd.valid()) return false;
        struct stat info {};
        if (recorded() && (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))) return false;
        text.resize(limit);
        size_t size = 0;
        while (size < limit) {
            const ssize_t got = ::read(fd.get(), text.data() + size, limit - size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;  // ESRCH: it exited while being read
            if (got == 0) break;
            size += static_cast<size_t>(got);
        }
        if (size == limit && !cut) return false;
        text.resize(size);
        return true;
    }

    Sysroot root_;
    std::string folder_;
    uint64_t ticks_;
    uint64_t pageSize_;
    uid_t user_;
    size_t keptLimit_ = keptDescriptorLimit();
    bool runTimesWork_ = false;
    std::chrono::steady_clock::time_point readAt_;  // of the read under way
    int loadAverage_ = -1;
    std::optional<int32_t> newestPid_;  // at the last listing
    bool everyProcessKept_ = false;     // at the last read
    std::vector<Kept> kept_;            // by pid
    std::vector<Kept> keptBefore_;      // the last read's, while reading
    std::array<char, statLimit> buffer_{};
    std::string text_;  // reused from read to read
};

int pidfdOpen(int32_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int pidfdSendSignal(int fd, int number) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, number, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

SignalOutcome outcomeOf(int error) { return error == EPERM ? SignalOutcome::refused : SignalOutcome::gone; }

ProcProcessHandle::ProcProcessHandle(ProcProcessList& list, int32_t pid, uint64_t startTime)
    : list_(list), pid_(pid), startTime_(startTime) {
    if (list_.recorded()) {
        refuse_ = true;
        return;
    }
    // The descriptor holds the process that had the pid when it was opened; its
    // start time read afterwards says whether that is the one shown.
    pidfd_.reset(pidfdOpen(pid));
    pidfdsWork_ = pidfd_.valid();
    if (!pidfdsWork_ && errno == ESRCH) gone_ = true;
    if (!gone_ && list_.startTimeOf(pid) != startTime) gone_ = true;
}

SignalOutcome ProcProcessHandle::signal(int number) {
    if (refuse_) return SignalOutcome::refused;
    if (gone_ || !running()) return SignalOutcome::gone;
    if (pidfdsWork_) return pidfdSendSignal(pidfd_.get(), number) == 0 ? SignalOutcome::sent : outcomeOf(errno);
    // Without pidfds the start time was checked just now; the window left is that of one call.
    return ::kill(pid_, number) == 0 ? SignalOutcome::sent : outcomeOf(errno);
}

bool ProcProcessHandle::running() {
    if (refuse_) return list_.startTimeOf(pid_) == startTime_;
    if (gone_) return false;
    if (pidfdsWork_) {
        pollfd exited{pidfd_.get(), POLLIN, 0};
        if (::poll(&exited, 1, 0) == 1) gone_ = true;
        return !gone_;
    }
    bool zombie = false;
    if (list_.startTimeOf(pid_, &zombie) != startTime_ || zombie) gone_ = true;
    return !gone_;
}

}  // namespace

std::shared_ptr<ProcessList> makeProcessList(const Sysroot& root) { return std::make_shared<ProcProcessList>(root); }

}  // namespace kelvora::platform
