#pragma once

#include <cstddef>
#include <cstdint>

#include "link/wire/bytes.h"

namespace kelvora {

// The 256-bit key of the phone link. Its bytes live in guarded memory (locked
// in RAM, left out of core dumps, fenced by guard pages) and are wiped when
// the key goes away; there is deliberately no way to print or log it.
class SymmetricKey {
public:
    static constexpr size_t size = 32;

    SymmetricKey(const SymmetricKey& other);
    SymmetricKey& operator=(const SymmetricKey& other);
    ~SymmetricKey();

    // For storing the key where it belongs (the credential store, the
    // encrypted cloud field); nowhere else.
    ByteView bytes() const { return {bytes_, size}; }

private:
    friend struct MacLinkCrypto;
    // Zeroed; throws std::bad_alloc when no guarded memory can be had.
    SymmetricKey();
    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }

    uint8_t* bytes_;
};

}  // namespace kelvora
