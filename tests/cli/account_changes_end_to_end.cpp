// The running computer as its account changes under it: kelvora started
// before anyone signed in, then signed in from another process, switched to
// a second account and signed out, against the private PostgreSQL server.
// Each time the pushes follow the account, and nothing of an account the
// computer left stays connected.
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/postgres/phone_path.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Moment;
using testing::onlyListeningPort;
using testing::TestRole;

class AccountChangesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { path_.server().clearData(); }

    // Signs in to role from another process and waits for the computer's
    // first upload there, then for the viewer check before it to be 2 s past.
    std::string signInAndWaitForUpload(TestRole role) const {
        EXPECT_TRUE(path_.signIn(role));
        std::optional<std::string> macID;
        EXPECT_TRUE(eventually([&] { return (macID = path_.statusRecord(role)).has_value(); }, 20s))
            << kelvora_->output();
        std::this_thread::sleep_for(2500ms);
        return macID.value_or("");
    }
    // A phone on role starts watching: the computer uploads within 2 s, by push.
    void expectPushWithinTwoSeconds(TestRole role, const std::string& macID, const std::string& watchFor) const {
        const Moment before = path_.modifiedAt(macID, role).value_or(0);
        path_.writeViewer(macID, watchFor, role);
        const Moment written = path_.modifiedAt("viewer-" + macID, role).value();
        const auto upload = path_.nextUpload(macID, std::max(before, written), 10s, 50ms, role);
        ASSERT_TRUE(upload) << kelvora_->output();
        EXPECT_LT(*upload - written, 2.0) << "found by the poll, not by a push";
    }

    testing::PhonePath path_{KELVORA_EXECUTABLE, KELVORA_PHONE, false};
    std::unique_ptr<testing::ChildProcess> kelvora_ = path_.startKelvora();
};

TEST_F(AccountChangesEndToEnd, PushesFollowTheAccountAndNothingOfALeftAccountStaysConnected) {
    std::this_thread::sleep_for(3s);  // running, with nobody signed in
    ASSERT_FALSE(path_.statusRecord(TestRole::alice));

    SCOPED_TRACE("signed in after start");
    const std::string macID = signInAndWaitForUpload(TestRole::alice);
    ASSERT_FALSE(macID.empty());
    expectPushWithinTwoSeconds(TestRole::alice, macID, "5 seconds");

    SCOPED_TRACE("switched to another account");
    ASSERT_EQ(signInAndWaitForUpload(TestRole::bob), macID) << "the same computer";
    EXPECT_TRUE(eventually([&] { return path_.connectionsOf(TestRole::alice) == 0; }, 10s))
        << "connections of the account it left";
    expectPushWithinTwoSeconds(TestRole::bob, macID, "8 seconds");
    std::optional<uint16_t> port;
    ASSERT_TRUE(eventually([&] { return (port = onlyListeningPort(kelvora_->pid())).has_value(); }, 5s))
        << "live on bob's phone";
    const Moment until = path_.viewerUntil(macID, TestRole::bob).value();

    SCOPED_TRACE("signed out");
    ASSERT_TRUE(path_.signOut());
    EXPECT_TRUE(eventually([&] { return path_.connectionsOf(TestRole::bob) == 0; }, 10s));
    // Live mode ends at the first tick after "until", even with nobody signed in.
    const Moment endBy = until + 12;
    EXPECT_TRUE(eventually([&] { return !onlyListeningPort(kelvora_->pid()); },
                           std::chrono::milliseconds(int64_t((endBy - path_.serverNow()) * 1000))))
        << "the LAN server outlived the watch";
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(path_.connectionsOf(TestRole::alice), 0);
    EXPECT_EQ(path_.connectionsOf(TestRole::bob), 0);
    EXPECT_EQ(::kill(kelvora_->pid(), 0), 0) << "still running " << kelvora_->output();
}

}  // namespace
}  // namespace kelvora
