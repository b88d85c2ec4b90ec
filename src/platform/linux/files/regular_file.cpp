#include "platform/linux/files/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kelvora::platform {

RegularFile::RegularFile(const char* path, Links links) {
    // O_NONBLOCK only matters for what is refused below: a regular file ignores it.
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | noFollow);
    if (fd_ < 0) {
        if (errno == ELOOP && links == Links::refuse) state_ = State::notRegular;
        else state_ = errno == ENOENT || errno == ENOTDIR ? State::missing : State::unopenable;
        return;
    }
    if (::fstat(fd_, &info_) != 0 || !S_ISREG(info_.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        state_ = State::notRegular;
        return;
    }
    state_ = State::open;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(std::exchange(other.state_, State::missing)), info_(other.info_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        state_ = std::exchange(other.state_, State::missing);
        info_ = other.info_;
    }
    return *this;
}

bool RegularFile::readAll(std::string& text, size_t maxBytes) const {
    if (fd_ < 0) {
        text.clear();
        return false;
    }
    // Kernel files report a size of 0 or one page whatever they hold, so the
    // size is found by reading; one byte past maxBytes tells a file that is too large.
    const size_t limit = maxBytes + 1;
    if (text.capacity() < 4096) text.reserve(std::min<size_t>(4096, limit));
    text.resize(std::min(text.capacity(), limit));
    size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (used == limit) break;
            text.resize(std::min(text.size() * 2, limit));
        }
        const ssize_t n = ::pread(fd_, text.data() + used, text.size() - used, static_cast<off_t>(used));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            text.clear();
            return false;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    if (used > maxBytes) {
        text.clear();
        return false;
    }
    text.resize(used);
    return true;
}

}  // namespace kelvora::platform
