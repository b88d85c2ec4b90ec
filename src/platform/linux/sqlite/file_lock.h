#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvora::platform {

// An exclusive lock on a lock file beside what it guards, held while this
// lives; the lock file (mode 0600) stays when it goes.
class FileLock {
public:
    enum class Outcome { held, heldByAnother, failed };

    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    Outcome outcome() const { return outcome_; }
    // Why it failed, in words that follow the file's name.
    const std::string& failure() const { return failure_; }

private:
    int fd_ = -1;
    Outcome outcome_ = Outcome::failed;
    std::string failure_;
};

}  // namespace kelvora::platform
