#include "readers/sysctl.h"

#include <cstring>
#include <vector>

namespace kelvora {

std::optional<int64_t> sysctlInt(platform::SystemCounters& counters, const std::string& name) {
    int64_t wide = 0;
    size_t length = sizeof wide;
    if (counters.sysctlByName(name, &wide, &length) && length == sizeof wide) return wide;
    int32_t narrow = 0;
    length = sizeof narrow;
    if (counters.sysctlByName(name, &narrow, &length)) return static_cast<int64_t>(narrow);
    return std::nullopt;
}

namespace {

// UTF-8 decoding that replaces each invalid sequence with U+FFFD: each maximal
// start of a well-formed sequence that breaks off (or a byte that starts none)
// is one invalid sequence, as the Unicode standard recommends.
std::string decodeUTF8Lossy(const uint8_t* p, size_t n) {
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The length a lead byte announces and the range its second byte must fall in
        // (narrower for E0, ED, F0 and F4: no overlong forms, surrogates or values past U+10FFFF).
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        size_t valid = length ? 1 : 0;
        while (valid < length && i + valid < n) {
            const uint8_t next = p[i + valid];
            if (valid == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) break;
            ++valid;
        }
        if (length && valid == length) {
            out.append(reinterpret_cast<const char*>(p + i), length);
            i += length;
        } else {
            out += replacement;
            i += valid ? valid : 1;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> sysctlString(platform::SystemCounters& counters, const std::string& name) {
    size_t length = 0;
    if (!counters.sysctlByName(name, nullptr, &length) || length == 0) return std::nullopt;
    std::vector<uint8_t> buffer(length, 0);
    if (!counters.sysctlByName(name, buffer.data(), &length)) return std::nullopt;
    const size_t used = std::min(length, buffer.size());
    const auto* end = static_cast<const uint8_t*>(std::memchr(buffer.data(), 0, used));
    const size_t textLength = end ? static_cast<size_t>(end - buffer.data()) : used;
    return decodeUTF8Lossy(buffer.data(), textLength);
}

}  // namespace kelvora
