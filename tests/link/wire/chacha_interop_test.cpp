// The sealed boxes against an independent ChaCha20-Poly1305: OpenSSL's EVP
// implementation, checked first against the RFC 8439 section 2.8.2 vector.
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sodium.h>

#include "link/wire/mac_link_crypto.h"

namespace kelvora {
namespace {

// Reads two digits at a time and skips spaces and colons between pairs. The joined literals below
// may therefore meet without a space, as in "d63d", and still give d6 and 3d. A lone last digit is
// dropped.
Bytes hex(std::string_view text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ' || text[i] == ':') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

const std::string rfcPlaintext =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be "
    "it.";
const Bytes rfcAAD = hex("50 51 52 53 c0 c1 c2 c3 c4 c5 c6 c7");
const Bytes rfcKey =
    hex("80 81 82 83 84 85 86 87 88 89 8a 8b 8c 8d 8e 8f 90 91 92 93 94 95 96 97 98 99 9a 9b 9c 9d 9e 9f");
const Bytes rfcNonce = hex("07 00 00 00 40 41 42 43 44 45 46 47");
const Bytes rfcCiphertext =
    hex("d3 1a 8d 34 64 8e 60 db 7b 86 af bc 53 ef 7e c2 a4 ad ed 51 29 6e 08 fe a9 e2 b5 a7 36 ee 62 d6"
        "3d be a4 5e 8c a9 67 12 82 fa fb 69 da 92 72 8b 1a 71 de 0a 9e 06 0b 29 05 d6 a5 b6 7e cd 3b 36"
        "92 dd bd 7f 2d 77 8b 8c 98 03 ae e3 28 09 1b 58 fa b3 24 e4 fa d6 75 94 55 85 80 8b 48 31 d7 bc"
        "3f f4 de f0 8e 4b 7a 9d e5 76 d2 65 86 ce c6 4b 61 16");
const Bytes rfcTag = hex("1a:e1:0b:59:4f:09:e2:6a:7e:90:2e:cb:d0:60:06:91");

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Initialised in two steps because the nonce length has to be set between choosing the cipher and
// handing over the nonce. OpenSSL reads the key through a bare pointer, so it must hold 32 bytes;
// nothing here checks that.
Context context(ByteView key, ByteView nonce, bool encrypt) {
    Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr, encrypt), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr), 1);
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), encrypt), 1);
    return ctx;
}

// OpenSSL's seal: ciphertext followed by the tag.
Bytes opensslSeal(ByteView plaintext, ByteView key, ByteView nonce, ByteView aad = {}) {
    auto ctx = context(key, nonce, true);
    int length = 0;
    // Associated data goes in before any plaintext, and the null output marks it as such.
    if (!aad.empty()) {
        EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())), 1);
    }
    // ChaCha20 keeps the length, so the 16 extra bytes are just for the tag.
    Bytes out(plaintext.size() + 16);
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), out.data(), &length, plaintext.data(), static_cast<int>(plaintext.size())),
              1);
    int tail = 0;
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), out.data() + length, &tail), 1);
    // The tag exists only once the final step has run, and lands right behind the ciphertext.
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, out.data() + plaintext.size()), 1);
    return out;
}

// OpenSSL opening one of our boxes (nonce, ciphertext, tag); none when the tag fails.
std::optional<Bytes> opensslOpen(ByteView box) {
    // A box is 12 bytes of nonce, the ciphertext and 16 bytes of tag, so the ciphertext is the
    // size less 28. The box must have at least 28 bytes, or that subtraction wraps around.
    const auto nonce = box.first(12);
    const auto ciphertext = box.subspan(12, box.size() - 28);
    // Copied because the control call below takes a non-const pointer.
    Bytes tag(box.end() - 16, box.end());
    auto ctx = context(rfcKey, nonce, false);
    Bytes out(ciphertext.size());
    int length = 0;
    EXPECT_EQ(EVP_DecryptUpdate(ctx.get(), out.data(), &length, ciphertext.data(), static_cast<int>(ciphertext.size())),
              1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag.data()), 1);
    int tail = 0;
    // The tag is compared here, so the bytes already in out count for nothing until this succeeds.
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + length, &tail) != 1) return std::nullopt;
    return out;
}

Bytes concat(ByteView a, ByteView b) {
    Bytes out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

TEST(ChaChaPolyInterop, BothImplementationsMatchTheRFC8439Vector) {
    const Bytes expected = concat(rfcCiphertext, rfcTag);
    EXPECT_EQ(opensslSeal(byteView(rfcPlaintext), rfcKey, rfcNonce, rfcAAD), expected);

    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    ASSERT_GE(sodium_init(), 0);
    Bytes sodium(rfcPlaintext.size() + 16);
    unsigned long long length = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(sodium.data(), &length, byteView(rfcPlaintext).data(),
                                              rfcPlaintext.size(), rfcAAD.data(), rfcAAD.size(), nullptr,
                                              rfcNonce.data(), rfcKey.data());
    EXPECT_EQ(sodium, expected);
}

TEST(ChaChaPolyInterop, OpenSSLOpensOurBoxes) {
    // 63, 64 and 65 straddle the 64-byte ChaCha20 block, 0 leaves only nonce and tag, and 114 is
    // the length of the RFC text.
    for (size_t size : {0u, 1u, 63u, 64u, 65u, 114u, 4096u}) {
        Bytes plaintext(size);
        for (size_t i = 0; i < size; ++i) plaintext[i] = static_cast<uint8_t>(i * 31);
        Bytes box = MacLinkCrypto::seal(plaintext, rfcKey);
        EXPECT_EQ(opensslOpen(box), plaintext) << size;
        // The middle byte falls in different parts: for an empty plaintext it is byte 14 of 28,
        // inside the tag; for 4096 bytes it is byte 2062, inside the ciphertext.
        box[box.size() / 2] ^= 0x01;
        EXPECT_FALSE(opensslOpen(box)) << size;
    }
}

TEST(ChaChaPolyInterop, WeOpenOpenSSLBoxes) {
    // Sealed without associated data, as open is called without any; the nonce is put in front by
    // hand because opensslSeal returns only ciphertext and tag.
    const Bytes box = concat(rfcNonce, opensslSeal(byteView(rfcPlaintext), rfcKey, rfcNonce));
    EXPECT_EQ(MacLinkCrypto::open(box, rfcKey), Bytes(rfcPlaintext.begin(), rfcPlaintext.end()));

    // With associated data the tag differs, and a box without it must not open.
    const Bytes withAAD = concat(rfcNonce, concat(rfcCiphertext, rfcTag));
    EXPECT_THROW(MacLinkCrypto::open(withAAD, rfcKey), MacLinkCryptoError);

    for (size_t size : {0u, 1u, 1000u}) {
        Bytes nonce(12), plaintext(size, 0x3c);
        // A fresh nonce each time shows that open takes it from the box and does not depend on the
        // RFC's value.
        randombytes_buf(nonce.data(), nonce.size());
        EXPECT_EQ(MacLinkCrypto::open(concat(nonce, opensslSeal(plaintext, rfcKey, nonce)), rfcKey), plaintext);
    }
}

}  // namespace
}  // namespace kelvora
