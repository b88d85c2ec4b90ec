#include "platform/four_char_code.h"

#include <array>

namespace kelvora::platform {

namespace {

constexpr const char* replacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at bytes[at], or 0 when it is not one.
size_t validSequenceLength(const std::array<uint8_t, 4>& bytes, size_t at) {
    const uint8_t lead = bytes[at];
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    if (bytes[at + 1] < low || bytes[at + 1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF) return 0;
    return length;
}

}  // namespace

uint32_t fourCharCode(const std::string& name) {
    uint32_t code = 0;
    for (size_t i = 0; i < name.size() && i < 4; ++i) code = code << 8 | static_cast<uint8_t>(name[i]);
    return code;
}

std::string fourCharString(uint32_t code) {
    const std::array<uint8_t, 4> bytes{static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                                       static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    std::string text;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = validSequenceLength(bytes, at);
        if (length == 0) {
            text += replacement;
            ++at;
        } else {
            text.append(reinterpret_cast<const char*>(bytes.data() + at), length);
            at += length;
        }
    }
    return text;
}

}  // namespace kelvora::platform
