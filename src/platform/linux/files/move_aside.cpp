/*
 * Renames a file, after its companions, to a name built from a label and the current UTC time.
 * Candidate names are first checked with lstat, then each rename itself refuses an existing
 * target, so a name taken in between is not overwritten. At most 100 names are tried.
 */
#include "platform/linux/files/move_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace kelvora::platform {

namespace {

// Resolves to one second, so two moves in the same second start from the same base name and the
// attempt number tells them apart.
std::string utcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// lstat does not follow links, so a dangling symbolic link still counts as a taken name.
bool present(const std::string& path) {
    struct stat seen {};
    return ::lstat(path.c_str(), &seen) == 0;
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors lead to the fallback; for others errno is left for moveAside to read.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // Filesystems without RENAME_NOREPLACE: link refuses an existing name too.
    return ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
}

}  // namespace

std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, std::string_view label,
                                               std::initializer_list<std::string_view> companions) {
    const std::string base = file.string() + "." + std::string(label) + "-" + utcStamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // The suffixed names must be free too, so that the file and its companions can share one
        // new name.
        bool taken = present(target);
        for (const auto suffix : companions) taken = taken || present(target + std::string(suffix));
        if (taken) continue;
        bool moved = true;
        for (const auto suffix : companions) {
            const std::string from = file.string() + std::string(suffix);
            if (present(from) && !renameWithoutReplacing(from, target + std::string(suffix))) moved = false;
        }
        if (moved && renameWithoutReplacing(file.string(), target)) return target;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kelvora::platform
