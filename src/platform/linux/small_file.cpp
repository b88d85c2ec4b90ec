/*
 * Reads a file up to a size limit, and replaces one so that its path leads to either the old
 * contents or the new. A replacement fills a temporary file beside the target and renames it over
 * the target as the last step that can fail. Until then the target is untouched.
 */
#include "platform/linux/small_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/regular_file.h"

namespace kelvora::platform {

namespace {

// Makes each missing folder of the path with mode 0700.
bool makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info{};
    // mkdir also gives EEXIST for a regular file, so the finished path must still prove to be a
    // folder.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t n = ::write(fd, contents.data(), contents.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than asked; the loop goes on with the rest.
        contents.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

SmallFileRead readSmallFile(const std::filesystem::path& file, size_t maxBytes) {
    const RegularFile opened(file.c_str());
    if (opened.state() == RegularFile::State::missing) return {};
    SmallFileRead result{SmallFileRead::Outcome::read, {}};
    if (!opened.readAll(result.text, maxBytes)) return {SmallFileRead::Outcome::unreadable, {}};
    return result;
}

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view contents, mode_t mode) {
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    if (!makeFolders(folder)) return false;
    std::string temporary = (folder / (file.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkostemp creates the file with mode 0600, so the wanted mode is set here; the data is synced
    // before the rename can expose it.
    bool written = writeAll(fd, contents) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename is durable only once the folder is; it has happened either way.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace kelvora::platform
