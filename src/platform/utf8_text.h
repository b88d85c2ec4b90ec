#pragma once

#include <string>
#include <string_view>

namespace kelvora::platform {

// Bytes from the machine as UTF-8 text: each ill-formed sequence (each maximal
// start of a well-formed sequence that breaks off, or a byte that starts none)
// becomes one U+FFFD, as the Unicode standard recommends. Valid text, NULs
// included, comes back unchanged.
std::string decodeUTF8Lossy(std::string_view bytes);

}  // namespace kelvora::platform
