/*
 * Splits the CPUs into named performance levels with a count for each. The tick list in /proc/stat
 * gives the number of CPUs; the hybrid core types are tried first, and the capacities only when
 * those give nothing. A split with fewer than two levels, or one that coversEachCPUOnce() refuses,
 * falls back to a single level of all CPUs.
 */
#include "platform/linux/sysfs/performance_levels.h"

#include <algorithm>
#include <map>

#include "platform/linux/files/kernel_text.h"
#include "platform/linux/procfs/proc_stat.h"

namespace kelvora::platform {

namespace {

struct Candidate {
    std::string name;
    std::vector<unsigned> cpus;
};

std::vector<Candidate> hybridCoreTypes(const Sysroot& root) {
    std::vector<Candidate> levels;
    for (const auto& [name, path] : {std::pair{"Performance", "/sys/devices/cpu_core/cpus"},
                                     std::pair{"Efficiency", "/sys/devices/cpu_atom/cpus"}}) {
        auto text = root.read(path);
        if (!text) continue;
        auto cpus = kernel_text::parseCPUList(*text);
        // A list that cannot be parsed discards both core types and so sends the caller on to the
        // capacities; one that cannot be read only leaves out its own type.
        if (!cpus) return {};
        levels.push_back({name, std::move(*cpus)});
    }
    return levels;
}

// Exactly two capacities name the levels; with more there is no name for the middle ones.
std::vector<Candidate> capacityGroups(const Sysroot& root, unsigned cpuCount) {
    std::map<int64_t, std::vector<unsigned>> byCapacity;
    for (unsigned cpu = 0; cpu < cpuCount; ++cpu) {
        auto text = root.read("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpu_capacity");
        auto capacity = text ? kernel_text::parseInteger(*text) : std::nullopt;
        // One CPU without a capacity gives up the whole grouping, since it would belong to no
        // level.
        if (!capacity) return {};
        byCapacity[*capacity].push_back(cpu);
    }
    if (byCapacity.size() != 2) return {};
    // The map is ordered by capacity: with CPUs 0-3 at 400 and 4-7 at 1024, the first group, 0-3,
    // is Efficiency and the last, 4-7, is Performance.
    return {{"Efficiency", byCapacity.begin()->second}, {"Performance", byCapacity.rbegin()->second}};
}

// True when every level is one contiguous range and together they are CPUs 0 to cpuCount - 1, once each.
bool coversEachCPUOnce(std::vector<Candidate>& levels, unsigned cpuCount) {
    std::vector<bool> seen(cpuCount, false);
    for (auto& level : levels) {
        std::sort(level.cpus.begin(), level.cpus.end());
        for (size_t i = 0; i < level.cpus.size(); ++i) {
            const unsigned cpu = level.cpus[i];
            // The bound is tested before seen is indexed. With the list sorted, a gap shows
            // between neighbours: 0, 1, 4, 5 fails at 4, which is not 1 + 1.
            if (cpu >= cpuCount || seen[cpu] || (i > 0 && cpu != level.cpus[i - 1] + 1)) return false;
            seen[cpu] = true;
        }
    }
    return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

}  // namespace

std::vector<PerformanceLevel> readPerformanceLevels(const Sysroot& root) {
    auto text = root.read("/proc/stat");
    auto stat = text ? ProcStat::parse(*text) : std::nullopt;
    if (!stat) return {};
    const auto cpuCount = static_cast<unsigned>(stat->cpuIDs.size());
    std::vector<PerformanceLevel> uniform{{"Performance", static_cast<int64_t>(cpuCount)}};
    // The walk goes by position in the tick list, so the CPUs must be numbered 0 to n - 1.
    for (unsigned i = 0; i < cpuCount; ++i)
        if (stat->cpuIDs[i] != i) return uniform;

    auto levels = hybridCoreTypes(root);
    if (levels.empty()) levels = capacityGroups(root, cpuCount);
    if (levels.size() < 2 || !coversEachCPUOnce(levels, cpuCount)) return uniform;

    // Performance on CPUs 0-7 and Efficiency on 8-15 come out as Efficiency, then Performance,
    // because 8 is above 0.
    std::sort(levels.begin(), levels.end(),
              [](const Candidate& a, const Candidate& b) { return a.cpus.front() > b.cpus.front(); });
    std::vector<PerformanceLevel> result;
    for (const auto& level : levels) result.push_back({level.name, static_cast<int64_t>(level.cpus.size())});
    return result;
}

}  // namespace kelvora::platform
