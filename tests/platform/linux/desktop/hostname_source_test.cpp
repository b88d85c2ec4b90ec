/*
 * Checks which computer name the source gives, against a fake hostnamed on a private bus. The
 * pretty name wins as it stands; when it is empty, late or there is no hostnamed or bus, the
 * kernel's host name takes its place. Later tests rename or hold the fake and poll until the
 * source's answer follows.
 */
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QSysInfo>
#include <gtest/gtest.h>
#include <sched.h>

#include "platform/linux/desktop/hostname_source.h"
#include "support/fake_hostnamed.h"
#include "support/private_bus.h"
#include "support/wait_for.h"

namespace kelvora::platform {
namespace {

using namespace std::chrono_literals;
using testing::waitFor;

std::string kernelHostName() { return QSysInfo::machineHostName().toStdString(); }

TEST(HostnameSource, ThePrettyNameAsItIsElseTheHostName) {
    struct Case {
        const char* what;
        bool hostnamed;
        QString prettyName;
        std::string computerName;
    };
    const Case cases[] = {
        {"a pretty name", true, "Kitchen Laptop", "Kitchen Laptop"},
        {"spaces and all", true, " Küche  💻 ", " Küche  💻 "},
        {"an empty one", true, "", kernelHostName()},
        {"no hostnamed", false, "", kernelHostName()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::PrivateBus bus;
        ASSERT_TRUE(bus.running());
        // Made only for the rows that want one, and declared after the bus so that it is destroyed
        // before it.
        std::optional<testing::FakeHostnamed> hostnamed;
        if (c.hostnamed) hostnamed.emplace(bus, c.prettyName);
        const HostnameSource source(bus.connect("app"));
        EXPECT_EQ(source.computerName(), c.computerName);
    }
    const HostnameSource withoutBus(QDBusConnection::connectToBus("unix:path=/nonexistent/kelvora-bus", "no-bus"));
    EXPECT_EQ(withoutBus.computerName(), kernelHostName());
}

TEST(HostnameSource, ANewNameIsTakenWhenHostnamedSaysItChanged) {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    testing::FakeHostnamed hostnamed(bus, "Kitchen Laptop");
    const HostnameSource source(bus.connect("app"));
    ASSERT_EQ(source.computerName(), "Kitchen Laptop");

    hostnamed.rename("Study");
    EXPECT_TRUE(waitFor([&] { return source.computerName() == "Study"; }));
    // Emptying the pretty name must bring the host name back, not leave "Study" standing.
    hostnamed.rename("");
    EXPECT_TRUE(waitFor([&] { return source.computerName() == kernelHostName(); }));
}

TEST(HostnameSource, AHostnamedSlowToAnswerHoldsNothingUpAndItsLaterAnswerCounts) {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    testing::FakeHostnamed hostnamed(bus, "Kitchen Laptop");
    hostnamed.hold();
    const auto started = std::chrono::steady_clock::now();
    const HostnameSource source(bus.connect("app"), 100ms);
    // Generous: a wait for the bus's own default (25 s) would be far past it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // The answer is still held, so the 100ms ran out and the host name stands in for now.
    EXPECT_EQ(source.computerName(), kernelHostName());

    ASSERT_TRUE(waitFor([&] { return hostnamed.heldCalls() == 2; }));  // the bounded read and the one after it
    hostnamed.release();
    EXPECT_TRUE(waitFor([&] { return source.computerName() == "Kitchen Laptop"; }));
}

TEST(HostnameSource, AHostNameThatIsNotUTF8IsDecodedLossily) {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    const HostnameSource source(bus.connect("app"));
    std::string seen;
    bool ownNamespace = false;
    // Host names belong to a UTS namespace, which a thread may take for itself.
    std::thread([&] {
        // unshare moves only the calling thread, so the rename below stays out of the rest of the
        // machine and ends with the thread.
        ownNamespace = ::unshare(CLONE_NEWUTS) == 0;
        // Six bytes without the closing null. 0xE9 wants continuation bytes but meets a hyphen,
        // and 0xFF never occurs in UTF-8, so each becomes one U+FFFD.
        const char name[] = "caf\xe9-\xff";
        if (ownNamespace && ::sethostname(name, sizeof name - 1) == 0) seen = source.computerName();
    }).join();
    if (!ownNamespace) GTEST_SKIP() << "no UTS namespace of its own may be made here";
    EXPECT_EQ(seen, "caf\uFFFD-\uFFFD");
}

}  // namespace
}  // namespace kelvora::platform
