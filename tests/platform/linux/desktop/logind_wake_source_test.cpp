/*
 * Runs LogindWakeSource against a fake logind on a private D-Bus, so nothing here touches the
 * machine's own login service. A source gets its own connection to the same bus as the fake, and
 * the tests follow its presence and count its woke signals. Tests that send signals wait for
 * presence to turn present first, because a signal sent before the source listens would not be
 * delivered to it.
 */
#include <gtest/gtest.h>

#include "platform/linux/desktop/logind_wake_source.h"
#include "support/fake_logind.h"
#include "support/private_bus.h"
#include "support/wait_for.h"

namespace kelvora::platform {
namespace {

using Presence = LogindWakeSource::Presence;
using testing::waitFor;

TEST(LogindWakeSource, EachResumeFromLogindIsOneWakeAndNeitherTheSleepNorAnotherSenderIsOne) {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    testing::FakeLogind logind(bus);
    ASSERT_TRUE(logind.start());
    LogindWakeSource source(bus.connect("app"));
    int wakes = 0;
    QObject::connect(&source, &LogindWakeSource::woke, [&] { ++wakes; });
    ASSERT_TRUE(waitFor([&] { return source.presence() == Presence::present; }));

    QDBusConnection stranger = bus.connect("stranger");
    // The stranger sends a resume without owning logind's name. If the sender were not checked,
    // the count at the end would be 3.
    testing::FakeLogind::prepareForSleepFrom(stranger, false);
    // Two full rounds of going to sleep (true) and resuming (false). The two false signals count
    // and the two true ones do not, which gives 2.
    logind.prepareForSleep(true);
    logind.prepareForSleep(false);
    logind.prepareForSleep(true);
    logind.prepareForSleep(false);
    // logind leaving is told after everything it sent before, so once it is
    // seen gone every signal above has been handled.
    logind.stop();
    ASSERT_TRUE(waitFor([&] { return source.presence() == Presence::absent; }));
    EXPECT_EQ(wakes, 2);
}

TEST(LogindWakeSource, PresenceFollowsTheNameItsActivationAndTheBus) {
    struct Case {
        const char* what;
        bool activatable;
        bool running;
        Presence presence;
    };
    for (const Case& c : {Case{"neither running nor startable", false, false, Presence::absent},
                          Case{"running", false, true, Presence::present},
                          Case{"startable on demand", true, false, Presence::present}}) {
        SCOPED_TRACE(c.what);
        testing::PrivateBus bus(c.activatable ? QStringList{LogindWakeSource::service} : QStringList{});
        ASSERT_TRUE(bus.running());
        testing::FakeLogind logind(bus);
        if (c.running) {
            ASSERT_TRUE(logind.start());
        }
        LogindWakeSource source(bus.connect("app"));
        // Waits for any answer rather than the expected one, so a wrong first answer fails at the
        // comparison below instead of running into the time limit.
        EXPECT_TRUE(waitFor([&] { return source.presence() != Presence::unknown; }));
        EXPECT_EQ(source.presence(), c.presence);
    }
    // There is no wait here: on a connection that never opened no reply can come, so the source
    // has to be absent as soon as it is constructed.
    LogindWakeSource withoutBus(QDBusConnection::connectToBus("unix:path=/nonexistent/kelvora-bus", "no-bus"));
    EXPECT_EQ(withoutBus.presence(), Presence::absent);
}

TEST(LogindWakeSource, ALogindThatStartsLaterIsFollowedAndItsWakesTold) {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    LogindWakeSource source(bus.connect("app"));
    int wakes = 0;
    QObject::connect(&source, &LogindWakeSource::woke, [&] { ++wakes; });
    ASSERT_TRUE(waitFor([&] { return source.presence() == Presence::absent; }));

    testing::FakeLogind logind(bus);
    ASSERT_TRUE(logind.start());
    ASSERT_TRUE(waitFor([&] { return source.presence() == Presence::present; }));
    // The source existed before this service had an owner on the bus, so the wake arrives only if
    // the source also listens to an owner that appears later.
    logind.prepareForSleep(false);
    EXPECT_TRUE(waitFor([&] { return wakes == 1; }));
}

}  // namespace
}  // namespace kelvora::platform
