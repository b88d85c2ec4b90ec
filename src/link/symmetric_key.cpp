/*
 * Copies keys byte for byte and wipes each one as it is destroyed.
 */
#include "link/symmetric_key.h"

#include <sodium.h>

namespace kelvora {

SymmetricKey::SymmetricKey(const SymmetricKey& other) : bytes_(other.bytes_) {}

SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other) {
    bytes_ = other.bytes_;
    return *this;
}

// Unlike a plain memset just before destruction, sodium_memzero is not optimised away.
SymmetricKey::~SymmetricKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

}  // namespace kelvora
