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
    counters.values["early"] = {'a', 'b', 0, 'c', 0};
    counters.values["unterminated"] = {'x', 'y'};
    counters.values["invalid"] = {'a', 0xFF, 'b', 0xE2, 0x82, 0};
    counters.values["empty"] = {};
    EXPECT_EQ(sysctlString(counters, "brand"), "Apple M3");
    EXPECT_EQ(sysctlString(counters, "zero"), "");
    EXPECT_EQ(sysctlString(counters, "early"), "ab");
    EXPECT_EQ(sysctlString(counters, "unterminated"), "xy");
    EXPECT_EQ(sysctlString(counters, "invalid"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_FALSE(sysctlString(counters, "empty"));  // length 0
    EXPECT_FALSE(sysctlString(counters, "missing"));
}

}  // namespace
}  // namespace kelvora
