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

// UTF-8 decoding that replaces each invalid sequence with U+FFFD.
std::string decodeUTF8Lossy(const uint8_t* p, size_t n) {
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const uint8_t c = p[i];
        size_t len = 0;
        uint32_t min = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, min = 0x10000;
        }
        bool valid = len != 0 && i + len <= n;
        uint32_t cp = len ? (c & (0x7F >> len)) : 0;
        for (size_t k = 1; valid && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (valid) {
            out.append(reinterpret_cast<const char*>(p + i), len);
            i += len;
        } else {
            out += replacement;
            // Skip the lead byte and any continuation bytes that belonged to it.
            ++i;
            while (i < n && (p[i] & 0xC0) == 0x80 && len > 1) {
                ++i;
                --len;
            }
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
