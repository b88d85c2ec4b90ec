#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kelvora::platform {

// What the kernel files held when they were read for the current sample, so
// that a file several readers need (/proc/meminfo for the memory and the swap
// figures, /proc/cpuinfo for a counter's length and then its text) is read once
// per sample. startSample() makes every file read afresh. A failed read is
// kept too: it stays failed for the rest of the sample.
// Not thread-safe; the collector uses it on its own thread only.
class SampleReads {
public:
    // The text read for path in this sample (absent: the read failed), or
    // null when path has not been read since the sample started.
    const std::optional<std::string>* find(const std::string& path) const;
    void keep(const std::string& path, const std::string& text);
    void keepFailure(const std::string& path);
    void startSample() { ++sample_; }

private:
    struct Read {
        std::optional<std::string> text;
        uint64_t sample = 0;
    };
    // Entries stay between samples so that their buffers are reused.
    std::map<std::string, Read, std::less<>> reads_;
    uint64_t sample_ = 1;
};

}  // namespace kelvora::platform
