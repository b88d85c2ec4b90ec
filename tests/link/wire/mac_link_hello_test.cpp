/*
 * Pins down which sealed boxes count as a valid hello: the right key, the expected JSON body and a
 * timestamp near the verifier's clock. Boxes come either from MacLinkHello::make or from sealed(),
 * which encrypts arbitrary text under the good key so that a refusal must come from the body.
 */
#include <gtest/gtest.h>

#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_hello.h"

namespace kelvora {
namespace {

const Bytes key(32, 0x17);
const TimePoint now = TimePoint{std::chrono::seconds(1'740'822'060)};

Bytes sealed(const std::string& plaintext) { return MacLinkCrypto::seal(byteView(plaintext), key); }

TEST(MacLinkHello, AcceptsAClockUpTo120SecondsOffEitherWay) {
    struct Case {
        double offset;
        bool accepted;
    };
    for (const auto& [offset, accepted] : {Case{0, true}, Case{-120, true}, Case{120, true}, Case{-120.5, false},
                                           Case{120.5, false}, Case{119.999, true}, Case{-3600, false}}) {
        // The cast drops anything below a millisecond, which cannot move a case across the limit:
        // 120.5 becomes 120500 ms, and 119.999 stays under 120000 ms.
        const Bytes box = MacLinkHello::make(key, now + std::chrono::milliseconds(static_cast<int64_t>(offset * 1000)));
        EXPECT_EQ(MacLinkHello::verify(box, key, now), accepted) << offset;
    }
}

TEST(MacLinkHello, RefusesBoxesThatAreNotAFreshHelloUnderTheKey) {
    // Equal to now, so a stale timestamp is never the reason a case is refused.
    const std::string ts = std::to_string(1'740'822'060);
    const std::pair<const char*, Bytes> cases[] = {
        {"another key", MacLinkHello::make(Bytes(32, 0x18), now)},
        {"27 bytes", Bytes(27)},
        {"empty", Bytes{}},
        {"misspelled", sealed(R"({"hello":"kelvora-helo","ts":)" + ts + "}")},
        {"ts as a string", sealed(R"({"hello":"kelvora-hello","ts":")" + ts + "\"}")},
        {"no ts", sealed(R"({"hello":"kelvora-hello"})")},
        {"hello not a string", sealed(R"({"hello":1,"ts":)" + ts + "}")},
        {"not JSON", sealed("kelvora-hello " + ts)},
        {"array", sealed("[\"kelvora-hello\"," + ts + "]")},
        {"truncated JSON", sealed(R"({"hello":"kelvora-hello","ts":)")},
        {"deeply nested", sealed(std::string(400'000, '[') + std::string(400'000, ']'))},
    };
    // Malformed input must give false, not an exception or a crash; the 400,000 nested brackets
    // would exhaust the stack of a parser that recursed per level.
    for (const auto& [name, box] : cases) EXPECT_FALSE(MacLinkHello::verify(box, key, now)) << name;
    EXPECT_FALSE(MacLinkHello::verify(MacLinkHello::make(key, now), Bytes(16, 0x17), now));
}

TEST(MacLinkHello, IgnoresOtherKeysAndKeyOrder) {
    // 60 s before now, well inside the 120 s allowed.
    const std::string ts = std::to_string(1'740'822'000);
    EXPECT_TRUE(MacLinkHello::verify(sealed(R"({"v":2,"ts":)" + ts + R"(,"hello":"kelvora-hello"})"), key, now));
    EXPECT_TRUE(MacLinkHello::verify(sealed(R"({"hello":"kelvora-hello","ts":1740822060.25})"), key, now));
}

TEST(MacLinkHello, BodyJsonRoundTrips) {
    // A half is exact in binary, so both the text and the equality check are exact.
    const MacLinkHello::Body body{"kelvora-hello", 1740822060.5};
    EXPECT_EQ(body.toJson().dump(), R"({"hello":"kelvora-hello","ts":1740822060.5})");
    EXPECT_EQ(MacLinkHello::Body::fromJson(body.toJson()), body);
}

}  // namespace
}  // namespace kelvora
