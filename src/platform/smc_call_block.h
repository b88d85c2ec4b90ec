/*
 * Lays out a fixed-size message as a plain byte array and gives typed access to its fields by
 * offset. The accessors for 32-bit fields all go through u32 and setU32, which fix the byte order
 * whatever the host's own, while one-byte fields index the array directly. A caller fills in a
 * block through the setters and reads the reply through the getters of another block of the same
 * layout.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace kelvora::platform {

// The 80-byte block exchanged with the SMC, both ways. Multi-byte integers are
// little-endian; every byte not set is zero.
class SMCCallBlock {
public:
    static constexpr size_t size = 80;
    static constexpr size_t keyOffset = 0;
    static constexpr size_t dataSizeOffset = 28;
    static constexpr size_t dataTypeOffset = 32;
    static constexpr size_t dataAttributesOffset = 36;
    static constexpr size_t resultOffset = 40;
    static constexpr size_t statusOffset = 41;
    static constexpr size_t commandOffset = 42;
    static constexpr size_t indexOffset = 44;
    // The data area runs from 48 to 79, so its 32 bytes end exactly at the end of the block.
    static constexpr size_t bytesOffset = 48;
    static constexpr size_t bytesLength = 32;

    enum Command : uint8_t { readValue = 5, keyAtIndex = 8, keyInfo = 9 };

    uint32_t key() const { return u32(keyOffset); }
    void setKey(uint32_t v) { setU32(keyOffset, v); }
    uint32_t dataSize() const { return u32(dataSizeOffset); }
    void setDataSize(uint32_t v) { setU32(dataSizeOffset, v); }
    uint32_t dataType() const { return u32(dataTypeOffset); }
    void setDataType(uint32_t v) { setU32(dataTypeOffset, v); }
    uint8_t result() const { return raw[resultOffset]; }
    void setResult(uint8_t v) { raw[resultOffset] = v; }
    uint8_t command() const { return raw[commandOffset]; }
    void setCommand(uint8_t v) { raw[commandOffset] = v; }
    uint32_t index() const { return u32(indexOffset); }
    void setIndex(uint32_t v) { setU32(indexOffset, v); }
    // Points into this block, so it lives no longer than the block, and only bytesLength bytes may
    // be accessed through it.
    const uint8_t* bytes() const { return raw.data() + bytesOffset; }
    uint8_t* bytes() { return raw.data() + bytesOffset; }

    std::array<uint8_t, size> raw{};

private:
    uint32_t u32(size_t at) const {
        // Each byte is widened before its shift, since a plain uint8_t would promote to signed int
        // and a high byte shifted by 24 could reach the sign bit.
        return static_cast<uint32_t>(raw[at]) | static_cast<uint32_t>(raw[at + 1]) << 8 |
               static_cast<uint32_t>(raw[at + 2]) << 16 | static_cast<uint32_t>(raw[at + 3]) << 24;
    }
    void setU32(size_t at, uint32_t v) {
        // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
        for (size_t i = 0; i < 4; ++i) raw[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// Holds only while raw is the sole data member; another field or a virtual method would break the
// exchanged layout.
static_assert(sizeof(SMCCallBlock) == SMCCallBlock::size);

}  // namespace kelvora::platform
