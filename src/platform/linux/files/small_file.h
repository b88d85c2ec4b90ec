#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Reading and replacing the small files that hold the user's settings.
namespace kelvora::platform {

struct SmallFileRead {
    enum class Outcome { read, absent, unreadable };
    Outcome outcome = Outcome::absent;
    std::string text;  // when read
};

// The whole file. Larger than maxBytes counts as unreadable, and so does
// anything that is not a regular file (a FIFO, device, socket or folder), which
// is never waited on; a missing file (or a missing folder on the way) is absent.
SmallFileRead readSmallFile(const std::filesystem::path& file, size_t maxBytes);

// Makes each missing folder of the path with mode 0700. False when the path
// is not a folder afterwards.
bool makeFolders(const std::filesystem::path& folder);

// Replaces the file with contents so that a crash at any point leaves either
// the old file or the whole new one: a temporary file in the same folder is
// written and synced, then renamed over, then the folder is synced. Missing
// folders are made (mode 0700). False when the file was not replaced.
// The temporary file ("<name>.tmp-" and six letters or digits) stays locked
// (flock) until it has been renamed.
bool replaceFileAtomically(const std::filesystem::path& file, std::string_view contents, mode_t mode);

// Removes the temporary files that replaceFileAtomically left beside file when
// it was killed mid-write: regular files of its own name pattern, owned by
// this user and not locked by a write that is still going on.
void removeLeftoverTemporaries(const std::filesystem::path& file);
// The same for every file in folder whose name isOwnFile accepts.
void removeLeftoverTemporariesIn(const std::filesystem::path& folder,
                                 const std::function<bool(std::string_view)>& isOwnFile);

}  // namespace kelvora::platform
