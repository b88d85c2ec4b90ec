/*
 * Feeds the wake source a made-up asleep time and counts its woke signals, then runs it once on
 * the real clocks. A table row grows the time step by step and calls check() after each step, so a
 * wake hangs on the growth since the last look.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/desktop/clock_jump_wake_source.h"

namespace kelvora::platform {
namespace {

using namespace std::chrono_literals;

TEST(ClockJumpWakeSource, OneWakePerJumpOfTheBootClockAndNoneForDrift) {
    struct Case {
        const char* what;
        std::vector<std::chrono::milliseconds> growthBeforeEachLook;
        int wakes;
    };
    // Five steps of 300ms add up to 1.5s, past the 1s that alone is still drift, and still no wake
    // is expected.
    const Case cases[] = {
        {"a minute asleep", {60s}, 1},
        {"a look with no sleep", {0ms}, 0},
        {"drift, however long it adds up", {300ms, 300ms, 300ms, 300ms, 300ms}, 0},
        {"one second is still drift", {1s}, 0},
        {"each of two sleeps, looked at again in between", {60s, 0ms, 2s, 0ms}, 2},
        {"a gap that shrinks", {-5s, 0ms}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Far from zero, so taking the first reading itself for a jump would fail the row without
        // sleep.
        std::chrono::nanoseconds asleep = 3h;
        ClockJumpWakeSource source([&] { return asleep; });
        int wakes = 0;
        QObject::connect(&source, &ClockJumpWakeSource::woke, [&] { ++wakes; });
        for (const auto growth : c.growthBeforeEachLook) {
            asleep += growth;
            source.check();
        }
        EXPECT_EQ(wakes, c.wakes);
    }
}

TEST(ClockJumpWakeSource, TheRealClocksAreNotApartByASleepOfThisTest) {
    int wakes = 0;
    ClockJumpWakeSource source;
    QObject::connect(&source, &ClockJumpWakeSource::woke, [&] { ++wakes; });
    source.check();
    EXPECT_EQ(wakes, 0);
    EXPECT_GE(ClockJumpWakeSource::systemTimeAsleep(), 0ns);
}

}  // namespace
}  // namespace kelvora::platform
