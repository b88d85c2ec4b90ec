/*
 * Decides whether a folder may hold private files, making it first if asked. The verdict rests on
 * a single lstat: type and owner first, then write access, then the remaining permission bits.
 */
#include "platform/linux/files/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/files/small_file.h"

namespace kelvora::platform {

std::optional<std::string> privateFolderRefusal(const std::filesystem::path& folder, MissingFolder missing) {
    // A failed makeFolders does not refuse by itself; it only selects the wording if lstat then
    // fails.
    const bool made = missing == MissingFolder::leave || makeFolders(folder);
    struct stat seen {};
    if (::lstat(folder.c_str(), &seen) != 0) {
        if (missing == MissingFolder::leave && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
        return made ? "is not a folder of this user's own" : "cannot be made";
    }
    if (!S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid()) return "is not a folder of this user's own";
    // Others who could write there may have put anything in it already.
    if ((seen.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "is writable by other users";
    // Mode 0755 passes the write test, leaves 055 here and becomes 0700; 0775 was already refused
    // above.
    if ((seen.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return "is open to other users and cannot be closed";
    return std::nullopt;
}

}  // namespace kelvora::platform
