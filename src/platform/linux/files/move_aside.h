#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace kelvora::platform {

// Moves a file that cannot be used out of the way, keeping every byte: to
// "<file>.<label>-<UTC time>", or with "-2", "-3", ... added while that name
// is taken. The companions (the file's name plus each suffix, such as a
// database's write-ahead files) go first, to the same new name plus the
// suffix. Nothing already there is replaced. The new name, or none when the
// file could not be moved.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, std::string_view label,
                                               std::initializer_list<std::string_view> companions = {});

}  // namespace kelvora::platform
