#pragma once

#include <filesystem>
#include <string>

#include "platform/linux/files/sysroot.h"

namespace kelvora::testing {

// A machine's /proc and /sys files written by a test into a temporary folder,
// removed again when the tree goes.
class SysrootTree {
public:
    SysrootTree();
    ~SysrootTree();
    SysrootTree(const SysrootTree&) = delete;
    SysrootTree& operator=(const SysrootTree&) = delete;

    // Writes the file at its machine path ("/proc/stat"), making its folders.
    void write(const std::string& machinePath, const std::string& text) const;
    void remove(const std::string& machinePath) const;
    // Puts a FIFO, or a symbolic link to target, in place of whatever is at the machine path.
    void makeFifo(const std::string& machinePath) const;
    void makeLink(const std::string& machinePath, const std::filesystem::path& target) const;
    std::filesystem::path path(const std::string& machinePath) const;

    const std::filesystem::path& folder() const { return folder_; }
    platform::Sysroot sysroot() const { return platform::Sysroot(folder_); }

private:
    std::filesystem::path folder_;
};

}  // namespace kelvora::testing
