/*
 * Checks that registering for remote notifications where there are none reports failure once,
 * later and not within the call, and reports neither a registration nor a notification.
 */
#include "platform/linux/desktop/unavailable_remote_notifications.h"

#include <gtest/gtest.h>

#include "support/wait_for.h"

namespace kelvora::platform {
namespace {

TEST(UnavailableRemoteNotifications, RegistrationFailsOnceAfterReturningAndNotAfterUnregistering) {
    UnavailableRemoteNotifications push;
    int registered = 0, failed = 0, received = 0;
    const RemoteNotifications::Handlers handlers{[&] { ++registered; }, [&] { ++failed; }, [&] { ++received; }};
    push.registerForRemoteNotifications(handlers);
    EXPECT_EQ(failed, 0);
    ASSERT_TRUE(testing::waitFor([&] { return failed == 1; }));

    push.registerForRemoteNotifications(handlers);
    // Called before the pending failure is delivered, so failed stays at 1 instead of reaching 2.
    push.unregisterForRemoteNotifications();
    testing::settle();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(registered, 0);
    EXPECT_EQ(received, 0);
}

}  // namespace
}  // namespace kelvora::platform
