/*
 * Turns arbitrary bytes into text that can be shown. decodeUTF8Lossy yields well-formed UTF-8,
 * putting a replacement character where a sequence is broken, and escapeForTerminal runs on that
 * result, spelling out control characters and backslashes. Decoding comes first so that the
 * escaping loop can rely on whole sequences, and a stray byte such as 9B is already replaced by
 * then.
 */
#include "platform/utf8_text.h"

#include <cstdint>
#include <cstdio>

namespace kelvora::platform {

std::string decodeUTF8Lossy(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t c = at(i);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The length a lead byte announces and the range its second byte must fall in
        // (narrower for E0, ED, F0 and F4: no overlong forms, surrogates or values past U+10FFFF).
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        // Counts the bytes that fit so far, the lead included; zero means that the byte cannot
        // start a sequence.
        size_t valid = length ? 1 : 0;
        while (valid < length && i + valid < bytes.size()) {
            const uint8_t next = at(i + valid);
            // Only the second byte has the narrowed range; later ones need just the 10xxxxxx
            // pattern.
            if (valid == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) break;
            ++valid;
        }
        if (length && valid == length) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += replacement;
            // Skips only the part that fitted, so the offending byte is examined afresh: E2 82 41
            // gives one replacement and then A. At least one byte is consumed, which keeps the
            // loop moving.
            i += valid ? valid : 1;
        }
    }
    return out;
}

std::string escapeForTerminal(std::string_view bytes) {
    const std::string text = decodeUTF8Lossy(bytes);
    std::string out;
    out.reserve(text.size());
    const auto escaped = [&out](const char* format, unsigned code) {
        // The longest escape, a backslash, u and four digits, takes six characters and the
        // terminator.
        char escape[8];
        std::snprintf(escape, sizeof escape, format, code);
        out += escape;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
        if (c == '\\') {
            // Doubling keeps a backslash from the input distinct from the escapes written below.
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            escaped("\\x%02x", c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // C1, as well-formed UTF-8 spells it
            escaped("\\u%04x", next);
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace kelvora::platform
