/*
 * Checks that a replay guard takes a sealed hello once and refuses the same bytes for as long as
 * they could still pass as fresh.
 */
#include <gtest/gtest.h>

#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_hello.h"
#include "link/wire/mac_link_hello_replay_guard.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;

const Bytes key(32, 0x17);
const TimePoint accepted = TimePoint{std::chrono::seconds(1'740'822'060)};

// The window's end is inclusive: 240 s later is still a repeat, 240.001 s is not.
// MacLinkHello::verify takes stamps up to 120 s off either way, so a hello stamped 120 s ahead
// keeps passing for 240 s.
TEST(MacLinkHelloReplayGuard, RefusesARepeatForTheWholeWindowThenForgetsIt) {
    const struct {
        const char* name;
        std::chrono::milliseconds later;
        bool firstUse;
    } cases[] = {
        {"at once", 0ms, false},
        {"a minute later", 60s, false},
        {"at the end of the window", 240s, false},
        {"after the clock stepped back", -3600s, false},
        {"just past the window", 240'001ms, true},
    };
    const Bytes box = MacLinkHello::make(key, accepted);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty guard, so what one case left remembered cannot decide the
        // next.
        MacLinkHelloReplayGuard guard;
        ASSERT_TRUE(guard.firstUse(box, accepted));
        EXPECT_EQ(guard.firstUse(box, accepted + c.later), c.firstUse);
    }
}

TEST(MacLinkHelloReplayGuard, EveryFreshHelloIsAFirstUse) {
    MacLinkHelloReplayGuard guard;
    const Bytes first = MacLinkHello::make(key, accepted);
    const Bytes second = MacLinkHello::make(key, accepted);  // same moment, its own nonce
    EXPECT_TRUE(guard.firstUse(first, accepted));
    EXPECT_TRUE(guard.firstUse(second, accepted));
    EXPECT_FALSE(guard.firstUse(first, accepted + 1s));
    EXPECT_FALSE(guard.firstUse(second, accepted + 1s));
}

}  // namespace
}  // namespace kelvora
