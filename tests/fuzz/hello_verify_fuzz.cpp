// Verifies the input as a box (it never opens) and, sealed under the key, as
// a hello plaintext: the JSON reading behind the tag.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_hello.h"

using namespace kelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Bytes key(32, 0xa7);
    static const TimePoint now = fromSecondsSince1970(1'740'822'060);
    const ByteView input(data, size);

    FUZZ_CHECK(!MacLinkHello::verify(input, key, now));

    const bool accepted = MacLinkHello::verify(MacLinkCrypto::seal(input, key), key, now);
    if (accepted) {
        const auto body = MacLinkHello::Body::fromJson(nlohmann::json::parse(input.begin(), input.end()));
        FUZZ_CHECK(body.hello == MacLinkHello::greeting);
        FUZZ_CHECK(std::fabs(body.ts - 1'740'822'060) <= MacLinkHello::toleranceSeconds);
    }
    return 0;
}
