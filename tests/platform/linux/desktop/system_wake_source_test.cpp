/*
 * Checks that a resume is told once, whether logind or a jump of the clocks reports it.
 * WakeFixture builds the wake source over a given bus and keeps pointers to both parts, so a test
 * can move the sleep clock by hand and ask whether logind is present. While logind is present its
 * signal counts and the clock's jump does not; when it is absent the clocks take over. Changes of
 * presence arrive over the bus, so the tests wait for them before the next resume.
 */
#include <gtest/gtest.h>

#include "platform/linux/desktop/system_wake_source.h"
#include "support/capturing_diagnostic_sink.h"
#include "support/fake_logind.h"
#include "support/private_bus.h"
#include "support/wait_for.h"

namespace kelvora::platform {
namespace {

using namespace std::chrono_literals;
using Presence = LogindWakeSource::Presence;
using testing::waitFor;

// The process's wake source over a given bus, with clocks the test moves.
struct WakeFixture {
    explicit WakeFixture(QDBusConnection bus) {
        auto ownLogind = std::make_unique<LogindWakeSource>(std::move(bus));
        auto ownClocks = std::make_unique<ClockJumpWakeSource>([this] { return asleep; });
        // Taken before the moves below, after which source owns both; the pointers are valid as
        // long as it lives.
        logind = ownLogind.get();
        clocks = ownClocks.get();
        source = std::make_unique<SystemWakeSource>(std::move(ownLogind), std::move(ownClocks));
        source->observe([this] { ++wakes; });
    }

    // What the kernel does at a resume: the boot clock is ahead by the sleep, and the clock watch fires.
    void resumeAfter(std::chrono::nanoseconds sleep) {
        asleep += sleep;
        clocks->check();
    }

    std::chrono::nanoseconds asleep = 1h;
    int wakes = 0;
    LogindWakeSource* logind = nullptr;
    ClockJumpWakeSource* clocks = nullptr;
    // Declared last and so destroyed first, while asleep and wakes, which its callbacks use, still
    // exist.
    std::unique_ptr<SystemWakeSource> source;
};

TEST(SystemWakeSource, WithoutLogindTheClocksTellEachWakeAndSaySo) {
    testing::CapturingDiagnosticSink diagnostics;
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    WakeFixture withoutLogind(bus.connect("app"));
    ASSERT_TRUE(waitFor([&] { return withoutLogind.logind->presence() == Presence::absent; }));
    // No wait for this one: without a connection the clocks have to count from the start.
    WakeFixture withoutBus(QDBusConnection::connectToBus("unix:path=/nonexistent/kelvora-bus", "no-bus"));

    for (WakeFixture* fixture : {&withoutLogind, &withoutBus}) {
        fixture->resumeAfter(60s);
        // Sixty seconds count as a wake and a further 200 ms do not, so the total stays at one.
        fixture->resumeAfter(200ms);
        EXPECT_EQ(fixture->wakes, 1);
    }
    const testing::CapturingDiagnosticSink::Line said{DiagnosticArea::platform,
                                                      "wake: no logind on the system bus; watching for clock jumps"};
    // Two sources ran without logind, yet the line is expected once.
    EXPECT_EQ(diagnostics.lines(), std::vector{said});
}

TEST(SystemWakeSource, AWakeIsToldOnceWhileLogindComesAndGoes) {
    testing::CapturingDiagnosticSink diagnostics;
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    testing::FakeLogind logind(bus);
    ASSERT_TRUE(logind.start());
    WakeFixture wake(bus.connect("app"));
    ASSERT_TRUE(waitFor([&] { return wake.logind->presence() == Presence::present; }));
    EXPECT_TRUE(diagnostics.lines().empty());

    // A resume: the clocks jump and logind says so; only logind is heard.
    wake.resumeAfter(60s);
    logind.prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return wake.wakes == 1; }));

    logind.stop();
    ASSERT_TRUE(waitFor([&] { return wake.logind->presence() == Presence::absent; }));
    // The jump the clocks saw while logind was present must not be told late, now that they take
    // over.
    EXPECT_EQ(wake.wakes, 1);
    wake.resumeAfter(60s);
    EXPECT_EQ(wake.wakes, 2);

    ASSERT_TRUE(logind.start());
    ASSERT_TRUE(waitFor([&] { return wake.logind->presence() == Presence::present; }));
    wake.resumeAfter(60s);
    logind.prepareForSleep(false);
    logind.stop();  // after the signal, so seen gone once the signal was handled
    ASSERT_TRUE(waitFor([&] { return wake.logind->presence() == Presence::absent; }));
    // One wake for each of the three resumes; counting both reports of the first or the last would
    // give more.
    EXPECT_EQ(wake.wakes, 3);
}

TEST(SystemWakeSource, TheProcessHasOneWhileItIsHeld) {
    const std::shared_ptr<NotificationSource> first = systemWakeNotifications();
    EXPECT_EQ(systemWakeNotifications(), first);
}

}  // namespace
}  // namespace kelvora::platform
