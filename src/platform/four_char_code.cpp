/*
 * Packs up to four bytes of a name into a 32-bit number and unpacks such a number into text.
 */
#include "platform/four_char_code.h"

#include "platform/utf8_text.h"

namespace kelvora::platform {

uint32_t fourCharCode(const std::string& name) {
    uint32_t code = 0;
    // The cast keeps bytes from 0x80 up from sign-extending over those already packed.
    for (size_t i = 0; i < name.size() && i < 4; ++i) code = code << 8 | static_cast<uint8_t>(name[i]);
    return code;
}

std::string fourCharString(uint32_t code) {
    const char bytes[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                           static_cast<char>(code)};
    // The explicit length keeps zero bytes, which codes of short names contain, from ending the
    // text.
    return decodeUTF8Lossy(std::string_view(bytes, sizeof bytes));
}

}  // namespace kelvora::platform
