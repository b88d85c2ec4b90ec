#include <unistd.h>

#include "platform/diagnostics.h"
#include "platform/linux/files/kernel_file.h"
#include "platform/linux/linux_machine.h"
#include "platform/linux/procfs/meminfo.h"
#include "platform/linux/procfs/proc_stat.h"

namespace kelvora::platform::linux_machine {

namespace {

// Per-CPU ticks from /proc/stat; memory from /proc/meminfo.
class LinuxMachHost final : public MachHost {
public:
    explicit LinuxMachHost(const Sysroot& root)
        : stat_(root, "/proc/stat"),
          meminfo_(root, "/proc/meminfo"),
          pageBytes_(static_cast<uint64_t>(::sysconf(_SC_PAGESIZE))) {}

    std::optional<std::vector<CPUTicks>> processorLoadInfo() override {
        auto parsed = stat_.read(text_) ? ProcStat::parse(text_) : std::nullopt;
        if (!parsed) {
            diagnostics::report(DiagnosticArea::readers, [&] { return "CPU: no per-CPU ticks in " + stat_.path(); });
            return std::nullopt;
        }
        return std::move(parsed->cpuTicks);
    }

    // Served as wired pages only, so that the reader's used-memory formula gives
    // MemTotal - MemAvailable, the figure current Linux tools call used.
    std::optional<VMStatistics64> vmStatistics64() override {
        auto m = readMeminfo();
        if (!m.memTotal || !m.memAvailable) {
            diagnostics::report(DiagnosticArea::readers,
                                [&] { return "memory: no MemTotal and MemAvailable in " + meminfo_.path(); });
            return std::nullopt;
        }
        const uint64_t used = *m.memTotal > *m.memAvailable ? *m.memTotal - *m.memAvailable : 0;
        VMStatistics64 vm;
        vm.wire_count = (used + pageBytes_ / 2) / pageBytes_;
        return vm;
    }

    uint64_t pageSize() override { return pageBytes_; }

    // MemTotal; the statistics read just before supplies it, so one sample reads the file once.
    uint64_t physicalMemory() override {
        if (!memTotal_) readMeminfo();
        return memTotal_.value_or(0);
    }

private:
    Meminfo readMeminfo() {
        if (!meminfo_.read(text_)) return {};
        Meminfo m = Meminfo::parse(text_);
        if (m.memTotal) memTotal_ = m.memTotal;
        return m;
    }

    KernelFile stat_;
    KernelFile meminfo_;
    const uint64_t pageBytes_;
    std::optional<uint64_t> memTotal_;
    std::string text_;  // reused by every read
};

}  // namespace

std::shared_ptr<MachHost> makeMachHost(const Sysroot& root) { return std::make_shared<LinuxMachHost>(root); }

}  // namespace kelvora::platform::linux_machine
