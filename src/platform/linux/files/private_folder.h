#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvora::platform {

enum class MissingFolder { make, leave };

// Whether folder may hold this user's private files: a folder of the user's
// own, not a link, that no one else can write to. One that others may only
// read or enter is closed (mode 0700) first; a missing one is made with mode
// 0700, or, where it is left, counts as nothing there to refuse. None when it
// may; otherwise why not, in words that follow the folder's name.
std::optional<std::string> privateFolderRefusal(const std::filesystem::path& folder, MissingFolder missing);

}  // namespace kelvora::platform
