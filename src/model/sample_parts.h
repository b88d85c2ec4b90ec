/*
 * Holds a choice of readers as bits of one byte, so that sets are joined, tested and compared by
 * integer operations, also at compile time. All eight bits are taken: a ninth part needs a wider
 * rawValue and new values in all and isFull.
 */
#pragma once

#include <cstdint>

namespace kelvora {

// The set of optional readers a sample asks for, one flag per bit.
struct SampleParts {
    uint8_t rawValue = 0;

    static constexpr uint8_t gpuUsageBit = 0x01;
    static constexpr uint8_t memoryBit = 0x02;
    static constexpr uint8_t fansBit = 0x04;
    static constexpr uint8_t powerBit = 0x08;
    static constexpr uint8_t networkBit = 0x10;
    static constexpr uint8_t batteryBit = 0x20;
    static constexpr uint8_t diskBit = 0x40;
    static constexpr uint8_t gpuTemperatureBit = 0x80;

    // Only declared here, because the struct is still incomplete at this point and cannot yet have
    // constexpr members of its own type; the definitions below the struct add constexpr.
    static const SampleParts gpuUsage, memory, fans, power, network, battery, disk, gpuTemperature, all, none;

    // Needs every bit of other: 0x03 contains 0x01, but 0x01 does not contain 0x03. Any set
    // contains none.
    constexpr bool contains(SampleParts other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isFull() const { return rawValue == 0xFF; }
    constexpr SampleParts operator|(SampleParts other) const {
        return {static_cast<uint8_t>(rawValue | other.rawValue)};
    }
    constexpr SampleParts& operator|=(SampleParts other) { return *this = *this | other; }
    constexpr bool operator==(const SampleParts&) const = default;
};

inline constexpr SampleParts SampleParts::gpuUsage{gpuUsageBit};
inline constexpr SampleParts SampleParts::memory{memoryBit};
inline constexpr SampleParts SampleParts::fans{fansBit};
inline constexpr SampleParts SampleParts::power{powerBit};
inline constexpr SampleParts SampleParts::network{networkBit};
inline constexpr SampleParts SampleParts::battery{batteryBit};
inline constexpr SampleParts SampleParts::disk{diskBit};
inline constexpr SampleParts SampleParts::gpuTemperature{gpuTemperatureBit};
inline constexpr SampleParts SampleParts::all{0xFF};
inline constexpr SampleParts SampleParts::none{0};

}  // namespace kelvora
