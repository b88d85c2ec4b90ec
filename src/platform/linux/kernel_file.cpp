#include "platform/linux/kernel_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace kelvora::platform {

namespace {

constexpr size_t maximumSize = 16u << 20;  // no kernel file we read is this large

}  // namespace

KernelFile::KernelFile(const Sysroot& root, const std::string& machinePath)
    : path_(root.path(machinePath).string()), keepOpen_(root.isHostRoot()) {}

KernelFile::~KernelFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool KernelFile::read(std::string& text) {
    if (!keepOpen_) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = readFrom(fd, text);
        ::close(fd);
        return ok;
    }
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    if (readFrom(fd_, text)) return true;
    // A descriptor that stopped working (say, the file went away) is dropped;
    // the next read opens the path again.
    ::close(fd_);
    fd_ = -1;
    return false;
}

bool KernelFile::readFrom(int fd, std::string& text) {
    if (text.capacity() < 4096) text.reserve(4096);
    text.resize(text.capacity());
    size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (text.size() >= maximumSize) break;
            text.resize(text.size() * 2);
        }
        const ssize_t n = ::pread(fd, text.data() + used, text.size() - used, static_cast<off_t>(used));
        if (n < 0) {
            text.clear();
            return false;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    text.resize(used);
    return true;
}

}  // namespace kelvora::platform
