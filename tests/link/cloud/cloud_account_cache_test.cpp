/*
 * Checks that the account cache reads the kept account off the main thread, tells its observer
 * only when the account differs, and reads again after a refused login or an unreadable password.
 * A test sets what KeptAccount returns, causes a read by a notification, a refresh or the passing
 * of virtual time, and then waits for the read or change count. The reads run on another thread,
 * so real waiting is needed beside the virtual clock.
 */
#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "link/cloud/cloud_account_cache.h"
#include "support/fake_notification_source.h"
#include "support/virtual_scheduler.h"
#include "support/wait_for.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using Outcome = CloudAccount::Read::Outcome;

// Where the account is kept, as the cache reads it: the test sets what a
// read finds and sees from which thread each read came.
struct KeptAccount {
    // Guards the value that a test replaces while another thread may be reading it. The two
    // members below are atomic for the same reason.
    std::mutex guard;
    CloudAccount::Read read;
    std::atomic<int> reads = 0;
    std::atomic<bool> readOnMain = false;

    void set(CloudAccount::Read r) {
        const std::lock_guard lock(guard);
        read = std::move(r);
    }
    CloudAccount::Read operator()() {
        if (std::this_thread::get_id() == mainThread) readOnMain = true;
        // Counted before the value is taken, so a test that sees the count rise knows that a read
        // began, not that its result has been dealt with.
        ++reads;
        const std::lock_guard lock(guard);
        return read;
    }
    const std::thread::id mainThread = std::this_thread::get_id();
};

CloudAccount::Read signedIn(const std::string& password) {
    return {Outcome::found, {"host=db user=alice", password}, std::nullopt};
}

struct CloudAccountCacheTest : ::testing::Test {
    CloudAccountCacheTest() {
        scheduler.settle = [] { QCoreApplication::processEvents(); };
    }

    std::shared_ptr<CloudAccountCache> start() {
        auto made = std::make_shared<CloudAccountCache>([this] { return kept(); }, scheduler);
        // The observer is in place before the start, so a change reported early would be counted.
        made->observe([this] { ++changes; });
        made->start(stored);
        return made;
    }
    // What a cloud thread gets from it.
    static CloudAccount::Read fromAnotherThread(CloudAccountCache& cache) {
        CloudAccount::Read got;
        // The main thread is blocked in join meanwhile, so current() has to finish without its
        // help.
        std::thread([&] { got = cache.current(); }).join();
        return got;
    }

    testing::VirtualScheduler scheduler;
    testing::FakeNotificationSource stored;
    KeptAccount kept;
    int changes = 0;
};

TEST_F(CloudAccountCacheTest, ReadsOffTheMainThreadAndTellsOnlyOfChanges) {
    kept.set(signedIn("first"));
    const auto cache = start();
    EXPECT_EQ(fromAnotherThread(*cache).account.password, "first") << "waits for the first read";

    stored.post();  // the preferences changed, but what they name did not
    ASSERT_TRUE(testing::waitFor([&] { return kept.reads == 2; }));
    testing::settle();
    EXPECT_EQ(changes, 0);

    // Each step differs from the one before it, so each must add exactly one change.
    const struct {
        const char* what;
        CloudAccount::Read read;
    } steps[] = {
        {"another account", {Outcome::found, {"host=db user=bob", "bob's"}, std::nullopt}},
        {"signed out", {}},
        {"signed in again", signedIn("first")},
    };
    for (const auto& [what, read] : steps) {
        SCOPED_TRACE(what);
        const int before = changes;
        kept.set(read);
        stored.post();
        ASSERT_TRUE(testing::waitFor([&] { return changes == before + 1; }));
        EXPECT_EQ(fromAnotherThread(*cache).account.connection, read.account.connection);
    }
    EXPECT_FALSE(kept.readOnMain);
}

TEST_F(CloudAccountCacheTest, ARefusedLoginReadsAgainAndFindsTheNewPassword) {
    kept.set(signedIn("old"));
    const auto cache = start();
    ASSERT_EQ(fromAnotherThread(*cache).account.password, "old");
    kept.set(signedIn("new"));  // signed in again, same account: the preferences stay as they were
    // No notification is posted, so the refresh alone causes this read. The connection is the
    // same, yet a new password counts as a change.
    cache->refresh();
    ASSERT_TRUE(testing::waitFor([&] { return changes == 1; }));
    EXPECT_EQ(fromAnotherThread(*cache).account.password, "new");
}

TEST_F(CloudAccountCacheTest, AnUnreadablePasswordIsReadAgainUntilTheKeyringAnswers) {
    kept.set({Outcome::unavailable, {"host=db user=alice", std::nullopt}, std::nullopt});
    const auto cache = start();
    ASSERT_TRUE(testing::waitFor([&] { return kept.reads == 1; }));
    testing::settle();
    // The spacing is ten seconds: nothing happens at nine, and one more second brings the second
    // read.
    scheduler.advance(9s);
    testing::settle();
    EXPECT_EQ(kept.reads, 1) << "no sooner than the spacing";
    kept.set(signedIn("from the keyring"));
    scheduler.advance(1s);
    ASSERT_TRUE(testing::waitFor([&] { return changes == 1; }));
    EXPECT_EQ(fromAnotherThread(*cache).account.password, "from the keyring");
    // A minute holds six spacings, so a retry that was still running would have raised the count.
    scheduler.advance(1min);
    testing::settle();
    EXPECT_EQ(kept.reads, 2) << "nothing more once it is read";
}

}  // namespace
}  // namespace kelvora
