/*
 * Pins the exact strings produced for whole numbers, percentages, memory, disk sizes and transfer
 * rates. The cases gather around halves, unit thresholds and non-finite input, where a small
 * change in the order of rounding and unit choice shows up in the text. The last test repeats some
 * of them under a locale with a decimal comma, which it builds itself and undoes afterwards.
 */
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "store/value_format.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// The 64-bit operand matters: 16 * GiB is 2^34 and would not fit in 32 bits.
constexpr uint64_t GiB = uint64_t{1} << 30;
constexpr uint64_t MiB = uint64_t{1} << 20;

TEST(RoundHalfAwayFromZero, HalvesGoAwayFromZero) {
    const std::pair<double, double> cases[] = {
        {0.5, 1},
        {1.5, 2},
        {2.5, 3},
        {-0.5, -1},
        {-2.5, -3},
        {2.4999, 2},
        {-2.4999, -2},
        // The largest double below one half: adding 0.5 and flooring would give 1.
        {0.49999999999999994, 0},
    };
    for (const auto& [value, rounded] : cases) EXPECT_EQ(roundHalfAwayFromZero(value), rounded) << value;
}

TEST(FormatWhole, PlainIntegersWithoutMinusZeroOrGrouping) {
    // Rounding -0.4 can yield negative zero, whose sign must not reach the text, whereas -0.5
    // really rounds to -1.
    EXPECT_EQ(formatWhole(-0.4), "0");
    EXPECT_EQ(formatWhole(-0.5), "-1");
    EXPECT_EQ(formatWhole(1234567.5), "1234568");
    EXPECT_EQ(formatWhole(1e20), "100000000000000000000");  // beyond any integer type, still exact
    // Figures that are not finite count as missing, in every text built on these.
    for (double bad : {nan, inf, -inf}) {
        EXPECT_EQ(formatWhole(bad), "—");
        EXPECT_EQ(formatFixed(bad, 1), "—");
    }
}

// The text is formatted while a table is being built, so any locale change must come before the
// table, not before the loop.
struct Case {
    std::string text;
    std::string expected;
};

TEST(FormatPercent, RoundsTheHundredfoldFraction) {
    const Case cases[] = {
        {formatPercent(0.456), "46%"}, {formatPercent(1.0), "100%"},  {formatPercent(0), "0%"},
        {formatPercent(0.125), "13%"}, {formatPercent(-0.004), "0%"}, {formatPercent(1.234), "123%"},
        {formatPercent(nan), "—"},     {formatPercent(inf), "—"},
    };
    // 0.125 is exactly 12.5 percent and goes up to 13%; fractions above one are not capped, so
    // 1.234 gives 123%.
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(FormatMemory, BinaryUnitsSwitchAtOneGibibyte) {
    const Case cases[] = {
        {formatMemory(GiB - 1), "1024MB"},
        {formatMemory(GiB), "1.0GB"},
        {formatMemory(16 * GiB), "16.0GB"},
        {formatMemory(512 * MiB), "512MB"},
        {formatMemory(MiB / 2), "1MB"},
        {formatMemory(0), "0MB"},
        {formatMemory(GiB + GiB / 4), "1.2GB"},  // printf's own rounding of the exact tie 1.25
        {formatMemory(UINT64_MAX), "17179869184.0GB"},
    };
    // The unit is chosen from the byte count before rounding: one byte short of a gibibyte stays
    // in MB and rounds to 1024MB. Half a mebibyte rounds up to 1MB.
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(FormatDisk, DecimalUnitsWithTerabytesFromTenToTheTwelfth) {
    const Case cases[] = {
        {formatDisk(494'400'000'000), "494GB"},
        {formatDisk(2'000'000'000'000), "2.00TB"},
        {formatDisk(999'499'900'000), "999GB"},
        {formatDisk(999'500'000'000), "1000GB"},
        {formatDisk(1'000'000'000'000), "1.00TB"},
        {formatDisk(500'000'000), "1GB"},
        {formatDisk(0), "0GB"},
    };
    // The same order applies here: 999'500'000'000 bytes is 999.5 GB, still below the terabyte
    // threshold, so it prints as 1000GB.
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(FormatRate, DecimalThresholdsTestedBeforeRounding) {
    const Case cases[] = {
        {formatRate(999.5), "1000 B/s"}, {formatRate(999), "999 B/s"},
        {formatRate(0.4), "0 B/s"},      {formatRate(0), "0 B/s"},
        {formatRate(-5), "0 B/s"},       {formatRate(1000), "1 KB/s"},
        {formatRate(1500), "2 KB/s"},    {formatRate(999'999), "1000 KB/s"},
        {formatRate(1e6), "1.0 MB/s"},   {formatRate(2.5e6), "2.5 MB/s"},
        {formatRate(nan), "—"},          {formatRate(inf), "—"},
        {formatRate(-inf), "—"},
    };
    // A finite negative rate is shown as zero, but negative infinity must give the dash, so it may
    // not be swallowed by that clamp.
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(FormatRate, HugeFiniteRatesPrintInFull) {
    // A fixed buffer sized for everyday rates would cut this text short, so both its length and
    // its ending are checked.
    const std::string text = formatRate(1e300);  // 1e294 MB/s: 295 digits
    EXPECT_EQ(text.size(), 295 + std::string(".0 MB/s").size());
    EXPECT_TRUE(text.ends_with(".0 MB/s"));
}

// The application runs in the user's locale (Qt adopts it), where printf may
// write a decimal comma; these texts always have a point.
TEST(FormatFixed, APointInALocaleWithADecimalComma) {
    testing::TempFolder locales;
    const std::string make =
        "localedef -i de_DE -f UTF-8 '" + (locales.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int made = std::system(make.c_str());  // warnings give a non-zero status too
    ::setenv("LOCPATH", locales.path().c_str(), 1);
    // The destructor also runs when the skip or a failed assertion returns early, so later tests
    // get the "C" locale back. Being declared after locales, it is destroyed first, while the
    // folder object still exists.
    struct Restore {
        ~Restore() {
            std::setlocale(LC_NUMERIC, "C");
            ::unsetenv("LOCPATH");
        }
    } restore;
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char printed[8];
    // Shows that the comma is really in force; otherwise the cases below would pass without
    // testing anything.
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    ASSERT_STREQ(printed, "1,5");

    const Case cases[] = {
        {formatFixed(6.25, 1), "6.2"},
        {formatMemory(16 * GiB), "16.0GB"},
        {formatDisk(2'000'000'000'000), "2.00TB"},
        {formatRate(2.5e6), "2.5 MB/s"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace kelvora
