#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "link/wire/bytes.h"
#include "link/wire/symmetric_key.h"

namespace kelvora {

class MacLinkCryptoError : public std::runtime_error {
public:
    enum class Code { badKey, badBox };

    explicit MacLinkCryptoError(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

// Sealed boxes of the phone link: ChaCha20-Poly1305 (RFC 8439) with a fresh
// random 12-byte nonce; a box is nonce, ciphertext, tag. The LAN link seals
// without associated data; the cloud's encrypted fields bind each box to its
// place with it, so a box moved elsewhere does not open.
// Every operation throws std::runtime_error when the crypto library cannot start.
struct MacLinkCrypto {
    static constexpr size_t nonceSize = 12;
    static constexpr size_t tagSize = 16;
    static constexpr size_t overhead = nonceSize + tagSize;

    MacLinkCrypto() = delete;

    static SymmetricKey generateKey();
    // badKey unless keyBytes is exactly 32 bytes.
    static SymmetricKey makeKey(ByteView keyBytes);

    static Bytes seal(ByteView plaintext, ByteView keyBytes);
    static Bytes seal(ByteView plaintext, const SymmetricKey& key);

    // badKey for a key of the wrong length (checked first), badBox for a box
    // shorter than 28 bytes or one whose tag does not verify.
    static Bytes open(ByteView box, ByteView keyBytes);
    static Bytes open(ByteView box, const SymmetricKey& key);

    static Bytes seal(ByteView plaintext, const SymmetricKey& key, ByteView associatedData);
    // badBox also when associatedData differs from what the box was sealed with.
    static Bytes open(ByteView box, const SymmetricKey& key, ByteView associatedData);

    // The cloud account's key: Argon2id (opslimit 2, 64 MiB) over the password,
    // salted with the first 16 bytes of BLAKE2b-256("kelvora account key:" +
    // roleName). Takes a good part of a second: never on the main thread.
    // Throws std::runtime_error when the memory for it cannot be had.
    static SymmetricKey deriveAccountKey(std::string_view password, std::string_view roleName);

    // The password the role logs in to the server with: standard base64
    // (padded) of BLAKE2b-256 keyed with the account key over
    // serverPasswordContext + roleName. The server learns it, and the key
    // does not follow from it.
    static constexpr std::string_view serverPasswordContext = "kelvora server password:";
    static std::string serverPassword(const SymmetricKey& accountKey, std::string_view roleName);

    // A 256-bit BLAKE2b digest: tells byte strings apart without keeping them.
    using Fingerprint = std::array<uint8_t, 32>;
    static Fingerprint fingerprint(ByteView bytes);
};

}  // namespace kelvora
