/*
 * Serves named system counters in the form sysctlbyname gives them, from files under a sysroot.
 * sysctlByName has valueOf pick the source by name and return the value as raw bytes, then applies
 * the size rules and copies it out. Pressure and swap are read again at each request through files
 * kept as members, while the performance levels are read once and kept. The pressure and swap
 * reads share one text buffer, so each parses its text before another read replaces it.
 */
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/linux/files/kernel_file.h"
#include "platform/linux/files/kernel_text.h"
#include "platform/linux/linux_machine.h"
#include "platform/linux/procfs/meminfo.h"
#include "platform/linux/procfs/memory_pressure.h"
#include "platform/linux/sysfs/performance_levels.h"

namespace kelvora::platform::linux_machine {

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the object's memory as it stands, in the machine's byte order, so T has to be trivially
// copyable.
template <typename T>
Bytes bytesOf(T value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// The closing zero counts towards the size, as in a sysctl string: "abc" becomes 4 bytes.
Bytes textBytes(std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// vm.swapusage's record: total, available and used bytes, page size, encrypted flag.
struct SwapUsage {
    uint64_t total = 0;
    uint64_t avail = 0;
    uint64_t used = 0;
    uint32_t pageSize = 0;
    int32_t encrypted = 0;
};
// Three 8-byte and two 4-byte fields make 32 bytes, so there is no padding and bytesOf copies
// nothing but the fields.
static_assert(sizeof(SwapUsage) == 32);

// The named counters the readers ask for, each served from its Linux source.
class LinuxSystemCounters final : public SystemCounters {
public:
    explicit LinuxSystemCounters(const Sysroot& root)
        : root_(root), pressure_(root, "/proc/pressure/memory"), meminfo_(root, "/proc/meminfo") {}

    // A null buffer asks for the size alone. Otherwise length holds the buffer's capacity on entry
    // and the value's size on return; when the buffer is too small, both are left as they were.
    // The value is fetched anew for either kind of call, so asking for the size first costs a
    // second fetch.
    bool sysctlByName(const std::string& name, void* buffer, size_t* length) override {
        auto value = valueOf(name);
        if (!value) return false;
        if (!buffer) {
            *length = value->size();
            return true;
        }
        if (*length < value->size()) return false;
        std::memcpy(buffer, value->data(), value->size());
        *length = value->size();
        return true;
    }

private:
    std::optional<Bytes> valueOf(const std::string& name) {
        if (name == "hw.model") return model();
        if (name == "machdep.cpu.brand_string") return brand();
        // Served 8 bytes wide so that one read of the counter is one read of the file.
        if (name == "kern.memorystatus_vm_pressure_level") {
            if (!pressure_.read(text_)) {
                diagnostics::report(DiagnosticArea::readers, [&] {
                    return "memory pressure: cannot read " + pressure_.path() +
                           " (a kernel without PSI, or started with psi=0)";
                });
                return std::nullopt;
            }
            auto level = memoryPressureLevel(text_);
            if (!level) return std::nullopt;
            return bytesOf(static_cast<int64_t>(*level));
        }
        if (name == "vm.swapusage") return swapUsage();
        return performanceLevel(name);
    }

    std::optional<Bytes> model() {
        // The first file with a name that is not blank wins; one that is unreadable or blank
        // passes the turn to the next.
        for (const char* path : {"/sys/devices/virtual/dmi/id/product_name", "/proc/device-tree/model"}) {
            auto text = root_.read(path);
            if (!text) continue;
            const auto model = kernel_text::trim(*text);
            if (!model.empty()) return textBytes(model);
        }
        diagnostics::report(DiagnosticArea::readers, [&] {
            return "model: no name in " + root_.path("/sys/devices/virtual/dmi/id/product_name").string() + " or " +
                   root_.path("/proc/device-tree/model").string();
        });
        return std::nullopt;
    }

    std::optional<Bytes> brand() {
        auto text = root_.read("/proc/cpuinfo");
        if (!text) return std::nullopt;
        std::string_view rest = *text;
        while (!rest.empty()) {
            const std::string_view line = kernel_text::nextLine(rest);
            const size_t colon = line.find(':');
            // Only the first colon splits the line, so a value may hold colons itself. The first
            // matching line ends the search, since the file repeats it for each processor.
            if (colon == std::string_view::npos || kernel_text::trim(line.substr(0, colon)) != "model name") continue;
            return textBytes(kernel_text::trim(line.substr(colon + 1)));
        }
        diagnostics::report(DiagnosticArea::readers,
                            [&] { return "chip: no \"model name\" line in " + root_.path("/proc/cpuinfo").string(); });
        return std::nullopt;
    }

    std::optional<Bytes> swapUsage() {
        if (!meminfo_.read(text_)) return std::nullopt;
        const Meminfo m = Meminfo::parse(text_);
        if (!m.swapTotal || !m.swapFree) {
            diagnostics::report(DiagnosticArea::readers,
                                [&] { return "swap: no SwapTotal and SwapFree in " + meminfo_.path(); });
            return std::nullopt;
        }
        SwapUsage usage;
        usage.total = *m.swapTotal;
        // Free is capped at total so that the unsigned subtraction below cannot wrap: a total of
        // 100 with 120 free gives 100 available and 0 used.
        usage.avail = std::min(*m.swapFree, *m.swapTotal);
        usage.used = usage.total - usage.avail;
        usage.pageSize = static_cast<uint32_t>(::sysconf(_SC_PAGESIZE));
        return bytesOf(usage);
    }

    // "hw.nperflevels", "hw.perflevel<i>.name", "hw.perflevel<i>.logicalcpu".
    std::optional<Bytes> performanceLevel(const std::string& name) {
        // Names that valueOf does not know end up here too, so any of them can trigger this first
        // read. An empty result is kept as well and not read again.
        if (!levels_) levels_ = readPerformanceLevels(root_);
        const auto& levels = *levels_;
        if (levels.empty()) return std::nullopt;
        if (name == "hw.nperflevels") return bytesOf(static_cast<int32_t>(levels.size()));
        static constexpr std::string_view prefix = "hw.perflevel";
        if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        size_t index = 0;
        const auto [end, error] = std::from_chars(first, last, index);
        // "hw.perflevel1.name" gives index 1 and leaves end at ".name". A missing or overflowing
        // number is an error, and "01" is refused so that each level answers to one spelling only.
        if (error != std::errc() || end == first || (*first == '0' && end - first > 1) || index >= levels.size())
            return std::nullopt;
        // What follows the digits has to match a field in full, dot included; "hw.perflevel0"
        // alone leaves it empty and has no value.
        const std::string_view field(end, static_cast<size_t>(last - end));
        if (field == ".name") return textBytes(levels[index].name);
        if (field == ".logicalcpu") return bytesOf(static_cast<int32_t>(levels[index].count));
        return std::nullopt;
    }

    Sysroot root_;
    KernelFile pressure_;
    KernelFile meminfo_;
    std::string text_;                                     // reused by every read
    std::optional<std::vector<PerformanceLevel>> levels_;  // fixed facts of the machine, read on first use
};

}  // namespace

std::shared_ptr<SystemCounters> makeSystemCounters(const Sysroot& root) {
    return std::make_shared<LinuxSystemCounters>(root);
}

}  // namespace kelvora::platform::linux_machine
