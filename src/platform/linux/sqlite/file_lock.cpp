/*
 * Takes an flock without waiting when constructed and keeps the descriptor for the object's life.
 * A refused lock is told apart from other errors by EWOULDBLOCK.
 */
#include "platform/linux/sqlite/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvora::platform {

FileLock::FileLock(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        failure_ = std::string("cannot be made (") + std::strerror(errno) + ")";
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        outcome_ = Outcome::held;
    } else if (errno == EWOULDBLOCK) {
        outcome_ = Outcome::heldByAnother;
        failure_ = "is held by another process";
    } else {
        failure_ = std::string("cannot be locked (") + std::strerror(errno) + ")";
    }
}

FileLock::~FileLock() {
    // Closing the descriptor is what releases the lock; the file is not unlinked.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kelvora::platform
