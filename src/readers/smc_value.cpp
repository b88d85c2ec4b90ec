/*
 * Turns the raw bytes of an SMC value into a double according to its type code. Floats are read
 * least significant byte first, multi-byte integers and fixed-point values most significant byte
 * first. Each known type checks the length before touching the bytes and ignores any surplus.
 */
#include "readers/smc_value.h"

#include <bit>
#include <cmath>

namespace kelvora {

namespace {

// The caller must make sure that bytes holds at least count elements; beyond four, the earliest
// would be shifted out. 0x01 0x2C gives 300.
uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t count) {
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i) v = v << 8 | bytes[i];
    return v;
}

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

}  // namespace

std::optional<double> decodeValue(const std::string& type, const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    if (type == "flt ") {
        if (n < 4) return std::nullopt;
        // Assembled by shifts, so the result does not depend on the host's byte order.
        const uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        const float f = std::bit_cast<float>(bits);
        if (!std::isfinite(f)) return std::nullopt;
        return static_cast<double>(f);
    }
    if (type == "ui8 ") {
        if (n < 1) return std::nullopt;
        return bytes[0];
    }
    if (type == "ui16") {
        if (n < 2) return std::nullopt;
        return bigEndian(bytes, 2);
    }
    if (type == "ui32") {
        if (n < 4) return std::nullopt;
        return bigEndian(bytes, 4);
    }
    if (type == "si8 ") {
        if (n < 1) return std::nullopt;
        return static_cast<int8_t>(bytes[0]);
    }
    if (type == "si16") {
        if (n < 2) return std::nullopt;
        // The narrowing restores the sign: 0xFF 0xFE is 65534 unsigned and becomes -2.
        return static_cast<int16_t>(bigEndian(bytes, 2));
    }
    // The last character is a hex digit giving the number of fraction bits. For "sp78", 0x2A 0x80
    // is 10880, divided by 2^8 that is 42.5.
    if (type.size() == 4 && (type[0] == 's' || type[0] == 'f') && type[1] == 'p') {
        if (n < 2) return std::nullopt;
        const auto shift = hexDigit(type[3]);
        if (!shift) return std::nullopt;
        const uint16_t raw = static_cast<uint16_t>(bigEndian(bytes, 2));
        const double value = type[0] == 's' ? static_cast<double>(static_cast<int16_t>(raw)) : raw;
        return value / std::ldexp(1.0, *shift);
    }
    return std::nullopt;
}

}  // namespace kelvora
