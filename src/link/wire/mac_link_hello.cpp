/*
 * Builds and checks the sealed greeting: make turns a Body into JSON text and seals it, and verify
 * undoes those steps, then compares the greeting and the clock. Both ends need the same key and
 * roughly matching clocks.
 */
#include "link/wire/mac_link_hello.h"

#include <cmath>

#include "link/wire/mac_link_crypto.h"
#include "model/json_fields.h"

namespace kelvora {

nlohmann::json MacLinkHello::Body::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    json::put(j, "hello", hello);
    json::put(j, "ts", ts);
    return j;
}

MacLinkHello::Body MacLinkHello::Body::fromJson(const nlohmann::json& j) {
    const auto& object = json::object(j, "hello");
    return Body{json::required<std::string>(object, "hello"), json::required<double>(object, "ts")};
}

Bytes MacLinkHello::make(ByteView keyBytes, TimePoint now) {
    const std::string text = Body{greeting, secondsSince1970(now)}.toJson().dump();
    return MacLinkCrypto::seal(byteView(text), keyBytes);
}

// A wrong key length, a failed tag and a missing member all end as false. True does not mean the
// box is new; MacLinkHelloReplayGuard::firstUse decides that.
bool MacLinkHello::verify(ByteView box, ByteView keyBytes, TimePoint now) noexcept {
    try {
        const Bytes plaintext = MacLinkCrypto::open(box, keyBytes);
        const auto j = nlohmann::json::parse(plaintext.begin(), plaintext.end(), nullptr, false);
        if (j.is_discarded()) return false;
        const Body body = Body::fromJson(j);
        // The limit is inclusive: a ts of 1000 passes while now is between 880 and 1120.
        return body.hello == greeting && std::fabs(secondsSince1970(now) - body.ts) <= toleranceSeconds;
    } catch (...) {
        return false;
    }
}

}  // namespace kelvora
