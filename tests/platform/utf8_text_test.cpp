/*
 * Runs escapeForTerminal over a table of texts and compares the exact bytes it gives. Control
 * characters must come out as visible escapes, ill-formed UTF-8 as U+FFFD, and other text
 * unchanged except for a doubled backslash.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/utf8_text.h"

namespace kelvora::platform {
namespace {

TEST(EscapeForTerminal, ShowsEveryControlCharacterAsAnEscapeAndKeepsTheRest) {
    // Some literals are split because a hex escape takes in all hex digits after it: "\x9b2J"
    // would read as \x9b2. The text with a NUL needs an explicit length, or it would end at the
    // NUL.
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "Studio Mac14,3", "Studio Mac14,3"},
        {"Japanese", "仕事用の Mac（二階）", "仕事用の Mac（二階）"},
        {"empty", "", ""},
        {"a colour and a title", "\x1b[31mred\x1b[0m\x1b]0;owned\x07", "\\x1b[31mred\\x1b[0m\\x1b]0;owned\\x07"},
        {"a forged row", "Studio\tfake-row\n", "Studio\\tfake-row\\n"},
        {"a line overwritten", "ok\rfake", "ok\\rfake"},
        {"NUL and the last of C0", std::string("a\0b\x1f", 4), "a\\x00b\\x1f"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 CSI and its neighbours",
         "\xc2\x9b"
         "2J \xc2\x80\xc2\x9f",
         "\\u009b2J \\u0080\\u009f"},
        {"just past C1", "\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},
        {"a backslash", "C:\\x1b", "C:\\\\x1b"},
        {"ill-formed UTF-8",
         "a\xff"
         "b\xe3\x81"
         "c\xc2",
         "a\xef\xbf\xbd"
         "b\xef\xbf\xbd"
         "c\xef\xbf\xbd"},
        {"a lone C1 byte is no C1",
         "\x9b"
         "2J",
         "\xef\xbf\xbd"
         "2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapeForTerminal(c.text), c.shown);
    }
}

}  // namespace
}  // namespace kelvora::platform
