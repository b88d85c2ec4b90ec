/*
 * Checks that one start of the program holds the claim and a later one hands over to it, first
 * through a socket in a private folder, then through a name on the bus. The holder lives on the
 * test's thread and the later start on another, so the test must keep its event loop turning until
 * the later one has its outcome. Folders that are links or writable by others, and a missing bus,
 * must end as unguarded.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include <QDBusConnection>
#include <gtest/gtest.h>

#include "platform/linux/desktop/bus_instance_claim.h"
#include "platform/linux/desktop/socket_instance_claim.h"
#include "support/capturing_diagnostic_sink.h"
#include "support/private_bus.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace kelvora::platform {
namespace {

using Outcome = InstanceClaim::Outcome;
using testing::waitFor;

// A later start runs in a process of its own; here a thread stands in, so the
// holder's event loop on this thread answers it.
template <typename Claim>
Outcome laterStart(Claim make) {
    // The later claim is made, asked and destroyed within the thread; only its outcome comes back.
    auto later = std::async(std::launch::async, [make] { return make()->outcome(); });
    // Looks with a zero wait, so this thread stays free to answer. Going straight to get() would
    // block the holder that the later start is waiting for.
    waitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
    return later.get();
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat seen {};
    ::lstat(path.c_str(), &seen);
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits. A link is not
    // followed.
    return seen.st_mode & 07777;
}

class SocketInstanceClaimTest : public ::testing::Test {
protected:
    testing::TempFolder runtime;
    // Built from runtime, so it must stay declared after it. The folder itself does not exist yet.
    std::filesystem::path folder = runtime.path() / "kelvora";
};

TEST_F(SocketInstanceClaimTest, TheFirstHoldsTheLaterAsksItToOpenAndTheSocketIsTheUsersAlone) {
    SocketInstanceClaim first(folder);
    ASSERT_EQ(first.outcome(), Outcome::claimed);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(first.socketPath()), 0600u);
    int requests = 0;
    QObject::connect(&first, &InstanceClaim::openRequested, [&] { ++requests; });

    EXPECT_EQ(laterStart([this] { return std::make_unique<SocketInstanceClaim>(folder); }), Outcome::handedOver);
    EXPECT_TRUE(waitFor([&] { return requests == 1; }));
}

TEST_F(SocketInstanceClaimTest, ARequestFromAnotherUserIsRefusedAndNotActedOn) {
    // The holder expects a user id one above this process's own, which makes the later start a
    // stranger to it.
    SocketInstanceClaim first(folder, ::geteuid() + 1);
    ASSERT_EQ(first.outcome(), Outcome::claimed);
    int requests = 0;
    QObject::connect(&first, &InstanceClaim::openRequested, [&] { ++requests; });

    EXPECT_EQ(laterStart([this] { return std::make_unique<SocketInstanceClaim>(folder); }), Outcome::holderSilent);
    // Gives a request that slipped through time to arrive before the count is read.
    testing::settle();
    EXPECT_EQ(requests, 0);
}

TEST_F(SocketInstanceClaimTest, ASocketLeftByACrashedHolderIsTakenOverAndAClaimEndsWithItsHolder) {
    {
        SocketInstanceClaim crashed(folder);
        ASSERT_EQ(crashed.outcome(), Outcome::claimed);
        // What a killed holder leaves: its socket file, and no lock.
        ASSERT_EQ(::link(crashed.socketPath().c_str(), (folder / "kept").c_str()), 0);
    }
    // The extra hard link kept the socket's inode while its holder was destroyed. Back under the
    // old name, it is a socket file that nobody listens on.
    std::filesystem::rename(folder / "kept", folder / "instance.socket");
    SocketInstanceClaim next(folder);
    EXPECT_EQ(next.outcome(), Outcome::claimed);
}

TEST_F(SocketInstanceClaimTest, AFolderOpenToOthersIsClosedAndOneThatIsALinkIsRefused) {
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    {
        SocketInstanceClaim claim(folder);
        EXPECT_EQ(claim.outcome(), Outcome::claimed);
        EXPECT_EQ(modeOf(folder), 0700u);
    }
    // The target was just accepted and its claim has ended, so only the link itself can be the
    // reason for the refusal.
    const std::filesystem::path link = runtime.path() / "elsewhere";
    std::filesystem::create_directory_symlink(folder, link);
    SocketInstanceClaim throughLink(link);
    EXPECT_EQ(throughLink.outcome(), Outcome::unguarded);
}

TEST_F(SocketInstanceClaimTest, AFolderOthersMayWriteToIsNotUsedAndSaysWhy) {
    // Write access for group and others, for the group alone, and for others alone. The 0755 above
    // grants them no writing and is tightened instead.
    for (const mode_t mode : {0777, 0770, 0702}) {
        SCOPED_TRACE(mode);
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), mode);
        testing::CapturingDiagnosticSink diagnostics;
        {
            SocketInstanceClaim claim(folder);
            EXPECT_EQ(claim.outcome(), Outcome::unguarded);
        }
        // The folder must be turned down before a lock file is made in it.
        EXPECT_FALSE(std::filesystem::exists(folder / "instance.lock"));
        EXPECT_EQ(diagnostics.lines(),
                  (std::vector<testing::CapturingDiagnosticSink::Line>{
                      {DiagnosticArea::platform, "instance: " + folder.string() +
                                                     " is writable by other users; a second start is not prevented"}}));
        std::filesystem::remove_all(folder);
    }
}

TEST(BusInstanceClaim, OneHolderOfTheNameWhichOpensWhenALaterStartCalls) {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    const QString name = "app.kelvora-test.mac";
    BusInstanceClaim first(bus.connect("first"), name);
    ASSERT_EQ(first.outcome(), Outcome::claimed);
    // Elements of an object path allow only letters, digits and underscores, so dots become
    // slashes and the hyphen an underscore.
    EXPECT_EQ(BusInstanceClaim::objectPath(name), "/app/kelvora_test/mac");
    int requests = 0;
    QObject::connect(&first, &InstanceClaim::openRequested, [&] { ++requests; });

    QDBusConnection later = bus.connect("later");
    EXPECT_EQ(laterStart([&] { return std::make_unique<BusInstanceClaim>(later, name); }), Outcome::handedOver);
    EXPECT_TRUE(waitFor([&] { return requests == 1; }));
}

TEST(BusInstanceClaim, TwoStartsAtOnceEndWithOneHolder) {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    QDBusConnection a = bus.connect("a"), b = bus.connect("b");
    // The claims travel back through the futures and stay alive. Were the first dropped in its
    // thread, the second could take the freed name and both would count as holders.
    auto startA = std::async(std::launch::async, [&] { return std::make_unique<BusInstanceClaim>(a, "app.k.mac"); });
    auto startB = std::async(std::launch::async, [&] { return std::make_unique<BusInstanceClaim>(b, "app.k.mac"); });
    ASSERT_TRUE(waitFor(
        [&] {
            return startA.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                   startB.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        15000));
    const auto claimA = startA.get(), claimB = startB.get();
    // Exactly one: a sum of 0, where both gave way, fails just as 2 does.
    EXPECT_EQ(int(claimA->outcome() == Outcome::claimed) + int(claimB->outcome() == Outcome::claimed), 1);
}

TEST(BusInstanceClaim, WithoutABusNothingIsClaimed) {
    BusInstanceClaim claim(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"), "app.k.mac");
    EXPECT_EQ(claim.outcome(), Outcome::unguarded);
}

}  // namespace
}  // namespace kelvora::platform
