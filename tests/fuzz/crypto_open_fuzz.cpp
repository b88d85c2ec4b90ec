// Opens arbitrary boxes under keys of arbitrary length, and seals and reopens
// arbitrary plaintexts.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "link/wire/mac_link_crypto.h"

using namespace kelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Bytes keyMaterial(64, 0x5c);
    if (size == 0) return 0;
    const ByteView key = ByteView(keyMaterial).first(data[0] % 40);
    const ByteView input(data + 1, size - 1);

    try {
        MacLinkCrypto::open(input, key);
        FUZZ_CHECK(false);  // nothing but a box sealed under the key opens
    } catch (const MacLinkCryptoError& e) {
        FUZZ_CHECK(e.code() ==
                   (key.size() == 32 ? MacLinkCryptoError::Code::badBox : MacLinkCryptoError::Code::badKey));
    }

    if (key.size() == 32) {
        const Bytes box = MacLinkCrypto::seal(input, key);
        FUZZ_CHECK(box.size() == input.size() + MacLinkCrypto::overhead);
        FUZZ_CHECK(MacLinkCrypto::open(box, key) == Bytes(input.begin(), input.end()));
    }
    return 0;
}
