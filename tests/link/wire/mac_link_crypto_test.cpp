/*
 * Pins down how MacLinkCrypto seals, opens and derives keys, and where SymmetricKey keeps its
 * bytes. A box is a 12-byte nonce, the ciphertext and a 16-byte tag; whatever is wrong with it,
 * opening reports the same badBox, while a key of the wrong length reports badKey. The derivations
 * are compared with values obtained independently of the class, because another device has to
 * arrive at the same bytes. The last test reads the kernel's own view of the memory that holds a
 * key.
 */
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sodium.h>

#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_frame_decoder.h"

namespace kelvora {
namespace {

// Another fill gives a second valid key that differs from the default.
Bytes keyBytes(uint8_t fill = 0x42) { return Bytes(32, fill); }

// Returns the code of the error that the operation throws. If it throws nothing, the test is
// already marked failed, so the badKey returned then cannot make an expectation of badKey pass
// unnoticed.
MacLinkCryptoError::Code failure(auto&& operation) {
    try {
        operation();
    } catch (const MacLinkCryptoError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no MacLinkCryptoError";
    return MacLinkCryptoError::Code::badKey;
}

TEST(MacLinkCrypto, GeneratedKeysAre32FreshBytes) {
    const SymmetricKey a = MacLinkCrypto::generateKey();
    const SymmetricKey b = MacLinkCrypto::generateKey();
    EXPECT_EQ(a.bytes().size(), 32u);
    EXPECT_FALSE(std::ranges::equal(a.bytes(), b.bytes()));
    const SymmetricKey copy = a;  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
    EXPECT_TRUE(std::ranges::equal(copy.bytes(), a.bytes()));
}

TEST(MacLinkCrypto, KeysOfAnyOtherLengthAreRefused) {
    for (size_t size : {0u, 16u, 31u, 33u, 64u}) {
        const Bytes key(size, 1);
        EXPECT_EQ(failure([&] { MacLinkCrypto::makeKey(key); }), MacLinkCryptoError::Code::badKey) << size;
        EXPECT_EQ(failure([&] { MacLinkCrypto::seal(byteView("x"), key); }), MacLinkCryptoError::Code::badKey);
        // The key is checked before the box, even a box too short to open.
        EXPECT_EQ(failure([&] { MacLinkCrypto::open(Bytes(3), key); }), MacLinkCryptoError::Code::badKey);
    }
}

TEST(MacLinkCrypto, FrameOfAHundredBytePlaintextIs132Bytes) {
    const Bytes plaintext(100, 0x5a);
    const Bytes box = MacLinkCrypto::seal(plaintext, keyBytes());
    const Bytes frame = MacLinkFrameDecoder::frame(box);
    // 100 bytes of plaintext, 12 of nonce and 16 of tag make a box of 128; the length prefix adds
    // 4 and does not count itself.
    ASSERT_EQ(frame.size(), 132u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0, 0, 0, 128}));
    // Nonce first, then a ciphertext as long as the plaintext, then the tag.
    EXPECT_FALSE(std::equal(plaintext.begin(), plaintext.end(), box.begin() + 12));
    EXPECT_EQ(MacLinkCrypto::open(box, keyBytes()), plaintext);
}

TEST(MacLinkCrypto, SealingTwiceGivesDifferentBoxesOfTheSameBytes) {
    const Bytes a = MacLinkCrypto::seal(byteView("same"), keyBytes());
    const Bytes b = MacLinkCrypto::seal(byteView("same"), keyBytes());
    // The nonce is drawn anew for each box. Under one key a repeated nonce would expose how two
    // plaintexts differ, so equal input must not give equal boxes.
    EXPECT_NE(Bytes(a.begin(), a.begin() + 12), Bytes(b.begin(), b.begin() + 12));
    EXPECT_EQ(MacLinkCrypto::open(a, keyBytes()), MacLinkCrypto::open(b, keyBytes()));
    // An empty plaintext is valid and comes back empty.
    EXPECT_TRUE(MacLinkCrypto::open(MacLinkCrypto::seal({}, keyBytes()), keyBytes()).empty());
}

TEST(MacLinkCrypto, EveryFlippedBitGivesBadBox) {
    const Bytes box = MacLinkCrypto::seal(byteView("a short plaintext"), keyBytes());
    // Walks through nonce, ciphertext and tag alike: 17 bytes of text make a box of 45 bytes, so
    // 360 bits are flipped, one at a time.
    for (size_t bit = 0; bit < box.size() * 8; ++bit) {
        Bytes damaged = box;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_EQ(failure([&] { MacLinkCrypto::open(damaged, keyBytes()); }), MacLinkCryptoError::Code::badBox)
            << "bit " << bit;
    }
}

TEST(MacLinkCrypto, ShortTruncatedOrForeignBoxesGiveBadBox) {
    const Bytes box = MacLinkCrypto::seal(byteView("payload"), keyBytes());
    // 27 bytes cannot hold a nonce and a tag. 28 can, with no ciphertext between them, so that box
    // is refused by its tag and not by its length.
    EXPECT_EQ(failure([&] { MacLinkCrypto::open(Bytes(27), keyBytes()); }), MacLinkCryptoError::Code::badBox);
    EXPECT_EQ(failure([&] { MacLinkCrypto::open(Bytes(28), keyBytes()); }), MacLinkCryptoError::Code::badBox);
    EXPECT_EQ(failure([&] { MacLinkCrypto::open(ByteView(box).first(box.size() - 1), keyBytes()); }),
              MacLinkCryptoError::Code::badBox);
    EXPECT_EQ(failure([&] { MacLinkCrypto::open(box, keyBytes(0x43)); }), MacLinkCryptoError::Code::badBox);
}

TEST(MacLinkCrypto, BoxesWithAssociatedDataOpenOnlyWithTheSameData) {
    const SymmetricKey key = MacLinkCrypto::makeKey(keyBytes());
    const Bytes secret = {1, 2, 3};
    const Bytes box = MacLinkCrypto::seal(secret, key, byteView("MacLink/A/name"));
    EXPECT_EQ(MacLinkCrypto::open(box, key, byteView("MacLink/A/name")), secret);
    // Another field, another Mac, no data and a trailing space: the tag covers the exact bytes, so
    // a box cannot be moved to another place.
    for (const char* elsewhere : {"MacLink/A/model", "MacLink/B/name", "", "MacLink/A/name "}) {
        EXPECT_EQ(failure([&] { MacLinkCrypto::open(box, key, byteView(elsewhere)); }),
                  MacLinkCryptoError::Code::badBox)
            << elsewhere;
    }
    // The LAN link's boxes carry none, and do not open as the cloud's.
    EXPECT_EQ(failure([&] { MacLinkCrypto::open(MacLinkCrypto::seal(byteView("x"), key), key, byteView("a")); }),
              MacLinkCryptoError::Code::badBox);
}

TEST(MacLinkCrypto, AccountKeyIsArgon2idOverThePasswordSaltedByTheRole) {
    // The derivation as the phone makes it, step by step.
    const std::string saltInput = "kelvora account key:alice";
    std::array<uint8_t, 32> digest{};
    // An unkeyed BLAKE2b hash turns a role name of any length into a salt of fixed size;
    // crypto_pwhash reads only the first 16 of the 32 bytes.
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const uint8_t*>(saltInput.data()),
                       saltInput.size(), nullptr, 0);
    std::array<uint8_t, 32> expected{};
    // Two passes over 64 MiB, where 64 << 20 is 67,108,864 bytes. The phone must use the same
    // numbers, since any change to them gives another key.
    ASSERT_EQ(crypto_pwhash(expected.data(), expected.size(), "pa55", 4, digest.data(), 2, size_t(64) << 20,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);

    const SymmetricKey key = MacLinkCrypto::deriveAccountKey("pa55", "alice");
    EXPECT_TRUE(std::ranges::equal(key.bytes(), expected));
    // Changing either the role or the password alone must change the key.
    EXPECT_FALSE(std::ranges::equal(MacLinkCrypto::deriveAccountKey("pa55", "bob").bytes(), expected));
    EXPECT_FALSE(std::ranges::equal(MacLinkCrypto::deriveAccountKey("pa56", "alice").bytes(), expected));
}

// The contract's server password, checked against a value computed apart
// (BLAKE2b-256 keyed with bytes 0..31 over "kelvora server password:alice").
TEST(MacLinkCrypto, ServerPasswordIsBase64OfKeyedBlake2bOverTheRole) {
    Bytes counting(32);
    for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<uint8_t>(i);
    const SymmetricKey key = MacLinkCrypto::makeKey(counting);
    // The 32-byte hash becomes 44 base64 characters including the padding.
    EXPECT_EQ(MacLinkCrypto::serverPassword(key, "alice"), "oniDaCUXeFChGy8a8b7d3aZskelrdchhruLSICc/u5V=");
    EXPECT_NE(MacLinkCrypto::serverPassword(key, "bob"), MacLinkCrypto::serverPassword(key, "alice"));
    EXPECT_NE(MacLinkCrypto::serverPassword(MacLinkCrypto::makeKey(keyBytes()), "alice"),
              MacLinkCrypto::serverPassword(key, "alice"));
}

// The VmFlags of the mapping that holds the address, from /proc/self/smaps.
std::string mappingFlags(const void* address) {
    // The file lists each mapping as a header line with its address range, followed by "Name:
    // value" lines. inside remembers whether the latest header covers the address, so the next
    // VmFlags line seen while it is set is the right one. An address found nowhere gives an empty
    // string, which the caller's search then fails on.
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t start = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        // In a header the first space comes before the first colon, which sits in the device
        // number; in a field line the colon comes first. This keeps a field whose name starts with
        // hex digits from passing as a range.
        if (range >> std::hex >> start >> dash >> end && dash == '-' && line.find(' ') != std::string::npos &&
            line.find(':') > line.find(' ')) {
            // The end address is exclusive, as it may be the start of the next mapping.
            inside = start <= at && at < end;
        } else if (inside && line.starts_with("VmFlags:")) {
            return line;
        }
    }
    return {};
}

// A core dump leaves keys out: they live in pages marked not to be dumped,
// every copy too.
TEST(SymmetricKey, LivesInMemoryLeftOutOfCoreDumps) {
    // Covers the three ways a key comes about here: generated, copied and made from given bytes.
    const SymmetricKey generated = MacLinkCrypto::generateKey();
    const SymmetricKey copied = generated;
    const SymmetricKey made = MacLinkCrypto::makeKey(keyBytes());
    for (const SymmetricKey* key : {&generated, &copied, &made}) {
        const std::string flags = mappingFlags(key->bytes().data());
        // "dd" is the kernel's flag for memory left out of dumps; the leading space ties the match
        // to the start of a flag.
        EXPECT_NE(flags.find(" dd"), std::string::npos) << flags;
    }
    EXPECT_TRUE(std::ranges::equal(copied.bytes(), generated.bytes()));
    // Equal bytes at another address: the copy owns its memory and does not share the original's.
    EXPECT_NE(copied.bytes().data(), generated.bytes().data());
}

}  // namespace
}  // namespace kelvora
