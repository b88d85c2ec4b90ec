/*
 * Seals and opens byte strings with ChaCha20-Poly1305 and derives digests, keys and login
 * passwords with BLAKE2b and Argon2id, all through libsodium. The overloads that take raw key
 * bytes go through makeKey, and the shorter forms end in the ones with associated data, passing it
 * empty. The functions share no state but the library's start, which requireSodium checks before
 * they call into it.
 */
#include "link/wire/mac_link_crypto.h"

#include <algorithm>
#include <string>

#include <sodium.h>

namespace kelvora {

namespace {

// The header gives these sizes as plain numbers without including sodium.h, so a mismatch with the
// library stops the build here instead of sizing a buffer wrongly.
static_assert(SymmetricKey::size == crypto_aead_chacha20poly1305_ietf_KEYBYTES);
static_assert(MacLinkCrypto::nonceSize == crypto_aead_chacha20poly1305_ietf_NPUBBYTES);
static_assert(MacLinkCrypto::tagSize == crypto_aead_chacha20poly1305_ietf_ABYTES);
static_assert(std::tuple_size_v<MacLinkCrypto::Fingerprint> == crypto_generichash_BYTES);

void requireSodium() {
    // The static is set once, even with several threads calling. sodium_init returns 1 when the
    // library was already started, for example by the first SymmetricKey, so only a negative
    // result is a failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("the crypto library could not start");
}

}  // namespace

MacLinkCryptoError::MacLinkCryptoError(Code code)
    : std::runtime_error(code == Code::badKey ? "the link key is not 32 bytes" : "the sealed box does not open"),
      code_(code) {}

SymmetricKey MacLinkCrypto::generateKey() {
    requireSodium();
    SymmetricKey key;
    randombytes_buf(key.data(), SymmetricKey::size);
    return key;
}

SymmetricKey MacLinkCrypto::makeKey(ByteView keyBytes) {
    // Must come before the copy, which takes its length from keyBytes and would run past the
    // 32-byte key.
    if (keyBytes.size() != SymmetricKey::size) throw MacLinkCryptoError(MacLinkCryptoError::Code::badKey);
    SymmetricKey key;
    std::copy(keyBytes.begin(), keyBytes.end(), key.data());
    return key;
}

Bytes MacLinkCrypto::seal(ByteView plaintext, ByteView keyBytes) { return seal(plaintext, makeKey(keyBytes)); }

Bytes MacLinkCrypto::seal(ByteView plaintext, const SymmetricKey& key) { return seal(plaintext, key, {}); }

Bytes MacLinkCrypto::seal(ByteView plaintext, const SymmetricKey& key, ByteView associatedData) {
    requireSodium();
    // A 100-byte plaintext gives a 128-byte box: nonce in bytes 0 to 11, ciphertext in 12 to 111,
    // tag in 112 to 127.
    Bytes box(plaintext.size() + overhead);
    // A nonce must not repeat under one key, so each box draws its own. It is written straight
    // into the box, where the encryption reads it and open finds it again.
    randombytes_buf(box.data(), nonceSize);
    unsigned long long sealedLength = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(box.data() + nonceSize, &sealedLength, plaintext.data(), plaintext.size(),
                                              associatedData.data(), associatedData.size(), nullptr, box.data(),
                                              key.data());
    return box;
}

Bytes MacLinkCrypto::open(ByteView box, ByteView keyBytes) { return open(box, makeKey(keyBytes)); }

Bytes MacLinkCrypto::open(ByteView box, const SymmetricKey& key) { return open(box, key, {}); }

Bytes MacLinkCrypto::open(ByteView box, const SymmetricKey& key, ByteView associatedData) {
    requireSodium();
    // Without this check the subtraction below would wrap to a huge size. A box of exactly 28
    // bytes passes and, if its tag verifies, opens to an empty plaintext.
    if (box.size() < overhead) throw MacLinkCryptoError(MacLinkCryptoError::Code::badBox);
    Bytes plaintext(box.size() - overhead);
    unsigned long long openedLength = 0;
    // The tag covers the ciphertext and the associated data, so a change in either gives a nonzero
    // result, and no plaintext leaves this function.
    if (crypto_aead_chacha20poly1305_ietf_decrypt(plaintext.data(), &openedLength, nullptr, box.data() + nonceSize,
                                                  box.size() - nonceSize, associatedData.data(), associatedData.size(),
                                                  box.data(), key.data()) != 0)
        throw MacLinkCryptoError(MacLinkCryptoError::Code::badBox);
    return plaintext;
}

SymmetricKey MacLinkCrypto::deriveAccountKey(std::string_view password, std::string_view roleName) {
    requireSodium();
    static_assert(crypto_pwhash_argon2id_SALTBYTES == 16);
    // The salt follows from the role name alone, so the same password and role give the same key
    // on every machine, while two roles with one password get different keys.
    const std::string saltInput = std::string("kelvora account key:") + std::string(roleName);
    const Fingerprint digest = fingerprint(byteView(saltInput));
    SymmetricKey key;
    // The cost values and the algorithm enter the result: changing one yields another key for the
    // same password.
    if (crypto_pwhash(key.data(), SymmetricKey::size, password.data(), password.size(), digest.data(), 2,
                      size_t(64) << 20, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("not enough memory to derive the account key");
    return key;
}

std::string MacLinkCrypto::serverPassword(const SymmetricKey& accountKey, std::string_view roleName) {
    requireSodium();
    const std::string text = std::string(serverPasswordContext) + std::string(roleName);
    Fingerprint digest;
    crypto_generichash(digest.data(), digest.size(), byteView(text).data(), text.size(), accountKey.data(),
                       SymmetricKey::size);
    // The length macro counts the terminating NUL: 32 digest bytes become 44 characters, so 45 are
    // allotted and the resize below leaves 44.
    std::string encoded(sodium_base64_ENCODED_LEN(digest.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), digest.data(), digest.size(), sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encoded.size() - 1);  // the terminating NUL
    sodium_memzero(digest.data(), digest.size());
    return encoded;
}

MacLinkCrypto::Fingerprint MacLinkCrypto::fingerprint(ByteView bytes) {
    requireSodium();
    Fingerprint digest;
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
    return digest;
}

}  // namespace kelvora
