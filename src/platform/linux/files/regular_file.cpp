#include "platform/linux/files/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// pread, again when a signal interrupts it.
ssize_t readAt(int fd, char* buffer, size_t size, off_t offset) {
    ssize_t n;
    do n = ::pread(fd, buffer, size, offset);
    while (n < 0 && errno == EINTR);
    return n;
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

bool RegularFile::readAll(std::string& text, size_t maxBytes, End end) const {
    if (fd_ < 0) {
        text.clear();
        return false;
    }
    // Kernel files report a size of 0 or one page whatever they hold, so the
    // size is found by reading; one byte past maxBytes tells a file that is too large.
    const size_t limit = maxBytes + 1;
    // Most fit in one page. It is read onto the stack, so no buffer is cleared
    // for a read that overwrites it, and text gets only what was read.
    std::array<char, 4096> page;
    const size_t asked = std::min(page.size(), limit);
    ssize_t n = readAt(fd_, page.data(), asked, 0);
    if (n < 0) {
        text.clear();
        return false;
    }
    text.assign(page.data(), static_cast<size_t>(n));
    size_t used = text.size();
    // Only the first read may end at a short count: past one page some files
    // (binary attributes) give at most a page per read.
    bool ended = n == 0 || (used < asked && end == End::atShortRead);
    bool lastWasShort = used < asked;
    while (!ended && used < limit) {
        if (lastWasShort) {
            // Most likely the end: read into the page rather than grow text for it.
            text.resize(used);
            const size_t chunk = std::min(page.size(), limit - used);
            n = readAt(fd_, page.data(), chunk, static_cast<off_t>(used));
            if (n > 0) text.append(page.data(), static_cast<size_t>(n));
            lastWasShort = n >= 0 && static_cast<size_t>(n) < chunk;
        } else {
            text.resize(std::min(used * 2, limit));
            n = readAt(fd_, text.data() + used, text.size() - used, static_cast<off_t>(used));
            lastWasShort = n >= 0 && used + static_cast<size_t>(n) < text.size();
        }
        if (n < 0) {
            text.clear();
            return false;
        }
        ended = n == 0;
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
