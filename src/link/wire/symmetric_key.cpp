/*
 * Gives each key its own 32-byte block of libsodium's guarded memory. Copies duplicate the bytes
 * and never share a block, so each destructor frees just its own.
 */
#include "link/wire/symmetric_key.h"

#include <algorithm>
#include <new>

#include <sodium.h>

namespace kelvora {

namespace {

uint8_t* guardedBytes() {
    // Started here too, since makeKey constructs a key without calling requireSodium.
    static const bool ready = sodium_init() >= 0;
    void* memory = ready ? sodium_malloc(SymmetricKey::size) : nullptr;
    if (!memory) throw std::bad_alloc();
    sodium_memzero(memory, SymmetricKey::size);
    return static_cast<uint8_t*>(memory);
}

}  // namespace

SymmetricKey::SymmetricKey() : bytes_(guardedBytes()) {}

SymmetricKey::SymmetricKey(const SymmetricKey& other) : bytes_(guardedBytes()) {
    std::copy_n(other.bytes_, size, bytes_);
}

SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other) {
    // Assignment reuses the block already owned, so it cannot fail for lack of memory.
    if (this != &other) std::copy_n(other.bytes_, size, bytes_);
    return *this;
}

// sodium_free wipes the bytes before it gives the pages back.
SymmetricKey::~SymmetricKey() { sodium_free(bytes_); }

}  // namespace kelvora
