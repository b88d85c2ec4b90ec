#include "platform/linux/files/kernel_file.h"

namespace kelvora::platform {

KernelFile::KernelFile(const Sysroot& root, const std::string& machinePath)
    : path_(root.path(machinePath).string()), limit_(Sysroot::readLimit(machinePath)), keepOpen_(root.isHostRoot()) {}

bool KernelFile::read(std::string& text) {
    if (!keepOpen_) return RegularFile(path_.c_str()).readAll(text, limit_);
    if (!open_.isOpen()) open_ = RegularFile(path_.c_str());
    if (open_.readAll(text, limit_)) return true;
    // A descriptor that stopped working (say, the file went away) is dropped;
    // the next read opens the path again.
    open_ = RegularFile();
    return false;
}

}  // namespace kelvora::platform
