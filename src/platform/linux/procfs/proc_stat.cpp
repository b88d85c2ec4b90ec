#include "platform/linux/procfs/proc_stat.h"

#include <array>

#include "platform/linux/files/kernel_text.h"

namespace kelvora::platform {

namespace {

// Columns of a cpu line after its name.
enum Column : size_t { user, nice, system, idle, iowait, irq, softirq, steal, columns };

}  // namespace

std::optional<ProcStat> ProcStat::parse(std::string_view text) {
    ProcStat stat;
    while (!text.empty()) {
        std::string_view line = kernel_text::nextLine(text);
        // The cpu lines come first; the (long) interrupt lines after them are never parsed.
        if (line.substr(0, 3) != "cpu") break;
        std::string_view name = kernel_text::nextField(line);
        if (name.size() == 3) continue;  // the "cpu" line of all CPUs together
        auto id = kernel_text::parseInteger(name.substr(3));
        if (!id || *id < 0 || *id > 65535 || name[3] == '-' || name[3] == '+') return std::nullopt;

        // Older kernels have fewer columns; a missing one counts as 0. Guest time is
        // already part of user and nice, so its columns are not added again.
        std::array<uint64_t, columns> v{};
        size_t count = 0;
        for (std::string_view field = kernel_text::nextField(line); !field.empty();
             field = kernel_text::nextField(line)) {
            auto number = kernel_text::parseInteger(field);
            if (!number || *number < 0) return std::nullopt;
            if (count < columns) v[count] = static_cast<uint64_t>(*number);
            ++count;
        }
        if (count < 4) return std::nullopt;

        // The counters are 32-bit, as the Mach interface gives them; readers take deltas modulo 2^32.
        CPUTicks ticks;
        ticks.ticks[CPUTicks::user] = static_cast<uint32_t>(v[user]);
        ticks.ticks[CPUTicks::system] = static_cast<uint32_t>(v[system] + v[irq] + v[softirq] + v[steal]);
        ticks.ticks[CPUTicks::idle] = static_cast<uint32_t>(v[idle] + v[iowait]);
        ticks.ticks[CPUTicks::nice] = static_cast<uint32_t>(v[nice]);
        stat.cpuIDs.push_back(static_cast<unsigned>(*id));
        stat.cpuTicks.push_back(ticks);
    }
    if (stat.cpuTicks.empty()) return std::nullopt;
    return stat;
}

}  // namespace kelvora::platform
