/*
 * Reads named counters out of a fake machine and checks how their raw bytes become an integer or a
 * string. The width of the stored value decides whether it counts as a number, and text is cut at
 * its first zero byte and turned into valid UTF-8. A missing counter gives no value in both
 * readers, which keeps it apart from an empty string.
 */
#include <gtest/gtest.h>

#include "readers/sysctl.h"
#include "support/fake_machine.h"

namespace kelvora {
namespace {

TEST(SysctlInt, ReadsEightOrFourByteCounters) {
    testing::FakeCounters counters;
    counters.setInt64("wide", int64_t{1} << 40);
    counters.setInt32("narrow", -1);
    counters.setInt32("positive", 12);
    EXPECT_EQ(sysctlInt(counters, "wide"), int64_t{1} << 40);
    EXPECT_EQ(sysctlInt(counters, "narrow"), -1);  // widened with its sign, not 4294967295
    EXPECT_EQ(sysctlInt(counters, "positive"), 12);
    EXPECT_FALSE(sysctlInt(counters, "missing"));
}

TEST(SysctlInt, CounterOfAnotherWidthIsAbsent) {
    testing::FakeCounters counters;
    counters.values["odd"] = {1, 2, 3, 4, 5, 6};  // too large for 4 bytes, not 8
    EXPECT_FALSE(sysctlInt(counters, "odd"));
}

TEST(SysctlString, TextBeforeTheFirstZeroByteDecodedLossily) {
    testing::FakeCounters counters;
    counters.setString("brand", "Apple M3");
    counters.values["zero"] = {0};
    // The zero byte ends the text even with bytes after it, so the c is dropped; the next entry
    // has no zero byte and is taken whole.
    counters.values["early"] = {'a', 'b', 0, 'c', 0};
    counters.values["unterminated"] = {'x', 'y'};
    counters.values["invalid"] = {'a', 0xFF, 'b', 0xE2, 0x82, 0};
    counters.values["empty"] = {};
    EXPECT_EQ(sysctlString(counters, "brand"), "Apple M3");
    EXPECT_EQ(sysctlString(counters, "zero"), "");
    EXPECT_EQ(sysctlString(counters, "early"), "ab");
    EXPECT_EQ(sysctlString(counters, "unterminated"), "xy");
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, \xBDb would swallow the b.
    EXPECT_EQ(sysctlString(counters, "invalid"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_FALSE(sysctlString(counters, "empty"));  // length 0
    EXPECT_FALSE(sysctlString(counters, "missing"));
}

TEST(SysctlString, EachInvalidSequenceBecomesOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{0xC3, 0xA9}, "\xC3\xA9"},                      // é
        {{0xE2, 0x82, 0xAC}, "\xE2\x82\xAC"},            // €
        {{0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},  // a four-byte character
        {{0xE2, 0x82, 'A'}, r + "A"},                    // a sequence that breaks off
        {{0xE2, 0x82}, r},                               // ... or ends early
        {{0x80, 0xBF}, r + r},                           // lone continuation bytes
        {{0xC0, 0xAF}, r + r},                           // an overlong lead byte
        {{0xE0, 0x80, 0x80}, r + r + r},                 // overlong: E0 needs A0 or more
        {{0xED, 0xA0, 0x80}, r + r + r},                 // a surrogate
        {{0xF4, 0x90, 0x80, 0x80}, r + r + r + r},       // past U+10FFFF
        {{0xF5, 'x'}, r + "x"},
    };
    // Each case gets its own counters and a closing zero byte, so a sequence such as E2 82 breaks
    // off at the end of the text.
    for (const auto& [bytes, text] : cases) {
        testing::FakeCounters counters;
        counters.values["t"] = bytes;
        counters.values["t"].push_back(0);
        EXPECT_EQ(sysctlString(counters, "t"), text) << bytes.size() << " bytes from " << int(bytes[0]);
    }
}

}  // namespace
}  // namespace kelvora
