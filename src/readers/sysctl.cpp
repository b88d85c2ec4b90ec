/*
 * Reads system values by name as an integer or as text, giving nullopt when the lookup fails.
 */
#include "readers/sysctl.h"

#include <cstring>
#include <vector>

#include "platform/utf8_text.h"

namespace kelvora {

std::optional<int64_t> sysctlInt(platform::SystemCounters& counters, const std::string& name) {
    int64_t wide = 0;
    size_t length = sizeof wide;
    // The wide result counts only if all eight bytes were filled; otherwise the value is asked for
    // again as 32 bits and sign-extended.
    if (counters.sysctlByName(name, &wide, &length) && length == sizeof wide) return wide;
    int32_t narrow = 0;
    length = sizeof narrow;
    if (counters.sysctlByName(name, &narrow, &length)) return static_cast<int64_t>(narrow);
    return std::nullopt;
}

std::optional<std::string> sysctlString(platform::SystemCounters& counters, const std::string& name) {
    size_t length = 0;
    // The first call passes no buffer and only learns the length to allocate.
    if (!counters.sysctlByName(name, nullptr, &length) || length == 0) return std::nullopt;
    std::vector<uint8_t> buffer(length, 0);
    if (!counters.sysctlByName(name, buffer.data(), &length)) return std::nullopt;
    // The second call may change length, so the search stays within the buffer. Text ends at the
    // first zero byte, if there is one.
    const size_t used = std::min(length, buffer.size());
    const auto* end = static_cast<const uint8_t*>(std::memchr(buffer.data(), 0, used));
    const size_t textLength = end ? static_cast<size_t>(end - buffer.data()) : used;
    return platform::decodeUTF8Lossy(std::string_view(reinterpret_cast<const char*>(buffer.data()), textLength));
}

}  // namespace kelvora
