#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvora::platform {

// The figures of /proc/meminfo that the memory readers use, in bytes.
struct Meminfo {
    std::optional<uint64_t> memTotal;
    std::optional<uint64_t> memAvailable;
    std::optional<uint64_t> swapTotal;
    std::optional<uint64_t> swapFree;

    // A line that is not "Name: <number> kB" (or a bare number) leaves its figure absent.
    static Meminfo parse(std::string_view text);
};

}  // namespace kelvora::platform
