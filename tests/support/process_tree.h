#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/sysroot_tree.h"

namespace kelvora::testing {

// One process of a synthetic /proc: the fields of its stat line a process table reads.
struct TreeProcess {
    int pid = 0;
    std::string command;  // bytes as the kernel would give them
    uint64_t userTicks = 0;
    uint64_t systemTicks = 0;
    uint64_t startTime = 0;
    uint64_t residentPages = 0;
    char state = 'S';
};

// The stat line as the kernel writes it, the fields after rss included.
inline std::string procPidStat(const TreeProcess& p) {
    // Appended piece by piece: GCC 12 warns wrongly about a chain of + on strings.
    std::string line = std::to_string(p.pid);
    line.append(" (").append(p.command).append(") ");
    line.push_back(p.state);
    line.append(" 1 1 1 0 -1 4194304 10 0 0 0 ").append(std::to_string(p.userTicks));
    line.append(" ").append(std::to_string(p.systemTicks)).append(" 0 0 20 0 1 0 ");
    line.append(std::to_string(p.startTime)).append(" 1000000 ").append(std::to_string(p.residentPages));
    line.append(" 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    return line;
}

// Writes /proc/<pid>/stat, and smaps_rollup with its Pss line when pssKiB is given.
inline void writeProcess(const SysrootTree& tree, const TreeProcess& p, std::optional<uint64_t> pssKiB = {}) {
    const std::string folder = "/proc/" + std::to_string(p.pid);
    tree.write(folder + "/stat", procPidStat(p));
    if (pssKiB)
        tree.write(folder + "/smaps_rollup",
                   "00400000-7ffd0000 ---p 00000000 00:00 0    [rollup]\nRss:  " + std::to_string(p.residentPages * 4) +
                       " kB\nPss:  " + std::to_string(*pssKiB) + " kB\nPss_Anon:  1 kB\n");
}

}  // namespace kelvora::testing
