#include "platform/linux/files/small_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/files/regular_file.h"

namespace kelvora::platform {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.parent_path().empty() ? "." : file.parent_path();
}

constexpr std::string_view temporaryMark = ".tmp-";

std::string temporaryPrefix(const std::filesystem::path& file) {
    return file.filename().string() + std::string(temporaryMark);
}

// The name of the file a temporary stands for: "<name>.tmp-" and the six
// letters or digits mkostemp puts in place of XXXXXX; none for any other name.
std::optional<std::string_view> temporaryFor(std::string_view name) {
    constexpr size_t unique = 6;
    if (name.size() <= temporaryMark.size() + unique) return std::nullopt;
    const std::string_view mark = name.substr(name.size() - unique - temporaryMark.size(), temporaryMark.size());
    const std::string_view letters = name.substr(name.size() - unique);
    if (mark != temporaryMark || !std::all_of(letters.begin(), letters.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }))
        return std::nullopt;
    return name.substr(0, name.size() - unique - temporaryMark.size());
}

// A new temporary file beside file, locked for as long as its descriptor is
// open. A removeLeftoverTemporaries that got to it between its making and its
// locking holds the lock or has unlinked it already; then another is made. A
// cleaner that keeps winning that race (only one that runs without pause can)
// is outlasted by enough attempts.
int makeLockedTemporary(const std::filesystem::path& file, std::string& temporary) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        temporary = (folderOf(file) / (temporaryPrefix(file) + "XXXXXX")).string();
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // Where locks are not supported nothing is removed either, so the write goes ahead.
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat info {};
        if (!taken && ::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
        ::close(fd);
    }
    return -1;
}

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t n = ::write(fd, contents.data(), contents.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

SmallFileRead readSmallFile(const std::filesystem::path& file, size_t maxBytes) {
    const RegularFile opened(file.c_str());
    if (opened.state() == RegularFile::State::missing) return {};
    SmallFileRead result{SmallFileRead::Outcome::read, {}};
    if (!opened.readAll(result.text, maxBytes)) return {SmallFileRead::Outcome::unreadable, {}};
    return result;
}

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view contents, mode_t mode) {
    const std::filesystem::path folder = folderOf(file);
    if (!makeFolders(folder)) return false;
    std::string temporary;
    const int fd = makeLockedTemporary(file, temporary);
    if (fd < 0) return false;
    // Closed only after the rename, so the lock covers the file for as long as it has its temporary name.
    const bool replaced = writeAll(fd, contents) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0 &&
                          ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!replaced) ::unlink(temporary.c_str());
    ::close(fd);
    if (!replaced) return false;
    // The rename is durable only once the folder is; it has happened either way.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void removeLeftoverTemporaries(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    removeLeftoverTemporariesIn(folderOf(file), [&](std::string_view of) { return of == name; });
}

void removeLeftoverTemporariesIn(const std::filesystem::path& folder,
                                 const std::function<bool(std::string_view)>& isOwnFile) {
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const std::string name = path.filename().string();
        const auto of = temporaryFor(name);
        if (!of || !isOwnFile(*of)) continue;
        struct stat seen {};
        if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid()) continue;
        const RegularFile temporary(path.c_str(), RegularFile::Links::refuse);
        if (!temporary.isOpen() || temporary.info().st_dev != seen.st_dev || temporary.info().st_ino != seen.st_ino)
            continue;
        // A write that is still going on holds the lock.
        if (::flock(temporary.descriptor(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlink(path.c_str());
    }
}

}  // namespace kelvora::platform
