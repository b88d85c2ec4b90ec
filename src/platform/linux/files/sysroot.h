#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/files/regular_file.h"
#include "platform/linux/files/sample_reads.h"

namespace kelvora::platform {

// The root under which every kernel file is read: $KELVORA_SYSROOT, or "/".
// A recorded machine (a copy of its /proc and /sys) replays through it.
class Sysroot {
public:
    explicit Sysroot(std::filesystem::path root);
    static Sysroot fromEnvironment();

    // The same root, whose reads (and those of every copy of it) go through
    // reads: a file read twice in one sample is read from the kernel once.
    Sysroot sharingReads(std::shared_ptr<SampleReads> reads) const;
    const std::shared_ptr<SampleReads>& sampleReads() const { return reads_; }

    const std::filesystem::path& root() const { return root_; }
    bool isHostRoot() const { return root_ == "/"; }

    // The path of an absolute machine path ("/proc/stat") under the root.
    std::filesystem::path path(const std::string& machinePath) const;
    // The whole file, or absent when it cannot be read, is not a regular file
    // or holds more than readLimit allows.
    std::optional<std::string> read(const std::string& machinePath) const;
    // The file's first line without trailing white space, or absent.
    std::optional<std::string> readLine(const std::string& machinePath) const;
    // Names in a folder, sorted; empty when it cannot be listed.
    std::vector<std::string> list(const std::string& machinePath) const;

    // The most the kernel file at a machine path can hold; anything larger is not that file.
    static size_t readLimit(std::string_view machinePath);
    // How a read of the kernel file at a machine path shows its end.
    static RegularFile::End readEnd(std::string_view machinePath);

private:
    std::filesystem::path root_;
    std::shared_ptr<SampleReads> reads_;  // none: every read goes to the file
};

}  // namespace kelvora::platform
