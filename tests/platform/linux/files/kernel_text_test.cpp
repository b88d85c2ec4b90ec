/*
 * Checks that the parsers for kernel text take one whole, well-formed value, give or take
 * surrounding blanks, and return nothing for anything else instead of the part that would parse.
 */
#include <gtest/gtest.h>

#include "platform/linux/files/kernel_text.h"

namespace kelvora::platform {
namespace {

using namespace kernel_text;

TEST(KernelText, IntegersAreWholeFieldsOnly) {
    EXPECT_EQ(parseInteger("85\n"), 85);
    EXPECT_EQ(parseInteger(" -12 "), -12);
    EXPECT_EQ(parseInteger("+7"), 7);
    // Twenty nines do not fit in 64 bits, so overflow is refused rather than clamped.
    for (std::string_view bad : {"", "\n", "85%", "4.5", "0x10", "1 2", "99999999999999999999", "+-1"})
        EXPECT_FALSE(parseInteger(bad)) << bad;
}

TEST(KernelText, DecimalsIgnoreTheLocale) {
    EXPECT_EQ(parseDecimal("12.50"), 12.5);
    EXPECT_EQ(parseDecimal("0"), 0.0);
    for (std::string_view bad : {"", "12,5", "1e3", "nan", "inf", "12.5x"}) EXPECT_FALSE(parseDecimal(bad)) << bad;
}

TEST(KernelText, CPULists) {
    EXPECT_EQ(parseCPUList("0-3,8,10-11\n"), (std::vector<unsigned>{0, 1, 2, 3, 8, 10, 11}));
    EXPECT_EQ(parseCPUList("5"), (std::vector<unsigned>{5}));
    // Short text must not ask for a huge list: 0-4294967295 would mean 2^32 entries, and the
    // repeated range 131072.
    for (std::string_view bad : {"", "\n", "3-1", "0-", "-1", "a", "0,,1", "0-4294967295", "0-65535,0-65535"})
        EXPECT_FALSE(parseCPUList(bad)) << bad;
}

}  // namespace
}  // namespace kelvora::platform
