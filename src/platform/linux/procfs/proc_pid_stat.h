#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvora::platform {

// The fields of /proc/<pid>/stat that a process table needs. The short name
// sits in parentheses and may itself hold parentheses, spaces and line feeds,
// so it ends at the line's last ')'.
struct ProcPidStat {
    int32_t pid = 0;
    std::string_view command;  // into the text parsed
    char state = '?';
    uint64_t flags = 0;  // the kernel's PF_ flags
    uint64_t userTicks = 0;
    uint64_t systemTicks = 0;
    uint64_t startTime = 0;
    uint64_t residentPages = 0;

    static constexpr uint64_t kernelThreadFlag = 0x00200000;  // PF_KTHREAD
    bool kernelThread() const { return (flags & kernelThreadFlag) != 0; }

    // Absent when the text is not that form.
    static std::optional<ProcPidStat> parse(std::string_view text);
};

}  // namespace kelvora::platform
