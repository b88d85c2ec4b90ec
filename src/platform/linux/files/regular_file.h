#pragma once

#include <sys/stat.h>

#include <string>

namespace kelvora::platform {

// A file opened for reading that never waits on whatever stands in its place.
// It is opened without blocking and kept only when it is a regular file, as
// the kernel's /proc and /sys files are: a FIFO (whose open and reads wait for
// a writer), a device such as /dev/zero (which never ends), a socket or a
// folder is refused. Where links are refused, a symbolic link in the file's
// own place counts as not regular and is never followed.
class RegularFile {
public:
    enum class State { open, missing, unopenable, notRegular };
    enum class Links { follow, refuse };
    // How a read shows the file's end. A file whose contents come whole from
    // one read (a regular file, a sysfs attribute, a single-record kernel
    // file) ends at a first read shorter than asked; one made of records (such
    // as /proc/net/dev) may return short before its end, so only a read of
    // nothing ends it.
    enum class End { atZeroRead, atShortRead };

    RegularFile() = default;  // not open (missing)
    explicit RegularFile(const char* path, Links links = Links::follow);
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;

    // missing: nothing there (or a folder on the way is missing).
    State state() const { return state_; }
    bool isOpen() const { return state_ == State::open; }
    int descriptor() const { return fd_; }
    // What fstat said when it was opened.
    const struct stat& info() const { return info_; }
    // Neither its group nor anyone else may read, write or run it.
    bool privateToOwner() const { return (info_.st_mode & 077) == 0; }

    // The whole file from its start into text, reusing text's buffer. False
    // when it cannot be read or holds more than maxBytes; text is empty then.
    bool readAll(std::string& text, size_t maxBytes, End end = End::atZeroRead) const;

private:
    int fd_ = -1;
    State state_ = State::missing;
    struct stat info_ {};
};

}  // namespace kelvora::platform
