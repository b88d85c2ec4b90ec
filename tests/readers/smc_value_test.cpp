/*
 * Decodes raw sensor bytes under four-character type codes and compares each result with a number
 * worked out by hand, or with nullopt where the type or the byte count does not fit.
 */
#include <gtest/gtest.h>

#include "platform/four_char_code.h"
#include "readers/smc_value.h"

namespace kelvora {
namespace {

struct DecodeCase {
    const char* type;
    std::vector<uint8_t> bytes;
    std::optional<double> value;
};

TEST(DecodeValue, EveryTypeOfTheTable) {
    // Integers and fixed-point values are big-endian: the last hex digit of a fixed-point type is
    // its count of fraction bits, so fpe2 reads 0x1F40 as 8000 / 4 = 2000. The flt rows are
    // little-endian, 00 00 28 42 being 0x42280000, which is 42.
    const DecodeCase cases[] = {
        {"sp78", {0xFF, 0x80}, -0.5},
        {"sp78", {0x34, 0x80}, 52.5},
        {"sp78", {0x34}, std::nullopt},
        {"fpe2", {0x1F, 0x40}, 2000.0},
        {"sp87", {0x01, 0x00}, 2.0},
        {"sp4b", {0x08, 0x00}, 1.0},
        {"fpFF", {0x80, 0x00}, 1.0},        // uppercase hex digit, unsigned
        {"fpxg", {0x1F, 0x40}, std::nullopt},  // fourth character not hexadecimal
        {"sx78", {0x34, 0x80}, std::nullopt},
        {"sp7", {0x34, 0x80}, std::nullopt},   // not four characters
        {"ui8 ", {0xFE}, 254.0},
        {"ui8 ", {}, std::nullopt},
        {"ui16", {0x01, 0x00}, 256.0},
        {"ui16", {0x01}, std::nullopt},
        {"ui32", {0x00, 0x01, 0x00, 0x02}, 65538.0},
        {"ui32", {0x00, 0x01, 0x00}, std::nullopt},
        {"si8 ", {0xFF}, -1.0},
        {"si16", {0xFF, 0xFE}, -2.0},
        {"flt ", {0x00, 0x00, 0x28, 0x42}, 42.0},
        {"flt ", {0x00, 0x00, 0xC0, 0x7F}, std::nullopt},  // NaN
        {"flt ", {0x00, 0x00, 0x80, 0x7F}, std::nullopt},  // infinity
        {"flt ", {0x00, 0x00, 0x28}, std::nullopt},
        {"ch8*", {0x41, 0x42}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeValue(c.type, c.bytes), c.value) << c.type;
}

}  // namespace
}  // namespace kelvora
