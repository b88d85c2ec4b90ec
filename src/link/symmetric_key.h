#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/bytes.h"

namespace kelvora {

// The 256-bit key of the phone link. Its bytes are wiped when the key goes
// away; there is deliberately no way to print or log it.
class SymmetricKey {
public:
    static constexpr size_t size = 32;

    SymmetricKey(const SymmetricKey& other);
    SymmetricKey& operator=(const SymmetricKey& other);
    ~SymmetricKey();

    // For storing the key where it belongs (the credential store, the
    // encrypted cloud field); nowhere else.
    ByteView bytes() const { return bytes_; }

private:
    friend struct MacLinkCrypto;
    SymmetricKey() = default;

    std::array<uint8_t, size> bytes_{};
};

}  // namespace kelvora
