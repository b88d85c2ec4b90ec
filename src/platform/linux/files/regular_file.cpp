#include "platform/linux/files/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/diagnostics.h"

namespace kelvora::platform {

namespace {

// The path an open descriptor was opened by, for a message only.
std::string pathOf(int fd) {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return error ? "a file" : path.string();
}

}  // namespace

RegularFile::RegularFile(const char* path, Links links) {
    // O_NONBLOCK only matters for what is refused below: a regular file ignores it.
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | noFollow);
    if (fd_ < 0) {
        const int error = errno;
        if (error == ELOOP && links == Links::refuse)
            state_ = State::notRegular;
        else
            state_ = error == ENOENT || error == ENOTDIR ? State::missing : State::unopenable;
        if (state_ == State::unopenable)
            diagnostics::report(DiagnosticArea::platform, [&] {
                return std::string(path) + " cannot be opened: " + std::generic_category().message(error);
            });
        return;
    }
    if (::fstat(fd_, &info_) != 0 || !S_ISREG(info_.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        state_ = State::notRegular;
        diagnostics::report(DiagnosticArea::platform,
                            [&] { return std::string(path) + " is not a regular file: not read"; });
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
        diagnostics::report(DiagnosticArea::platform, [&] {
            return pathOf(fd_) + " holds more than " + std::to_string(maxBytes) + " bytes: not read";
        });
        return false;
    }
    text.resize(used);
    return true;
}

}  // namespace kelvora::platform
