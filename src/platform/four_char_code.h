#pragma once

#include <cstdint>
#include <string>

namespace kelvora::platform {

// The first four bytes of a key or type name, the first byte most significant
// ("TC0P" gives 0x54433050). Shorter names give smaller numbers, unpadded.
uint32_t fourCharCode(const std::string& name);

// The four bytes of a code, most significant first, as UTF-8 text; each
// ill-formed sequence becomes U+FFFD.
std::string fourCharString(uint32_t code);

}  // namespace kelvora::platform
