/*
 * Checks that UnavailableCloud refuses every operation the same way: the call returns first, and
 * the callback then gets an unavailable error.
 */
#include "link/unavailable_cloud.h"

#include <gtest/gtest.h>

#include "support/wait_for.h"

namespace kelvora {
namespace {

// An exception_ptr can only be inspected by rethrowing it. Any other exception type gives nullopt,
// so the comparison fails instead of the test aborting. The pointer must not be null, hence the
// ASSERT before the call.
std::optional<MacLinkCloudError::Code> codeOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MacLinkCloudError& e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
}

// Each operation fails later, on the main thread, never inside the call.
TEST(UnavailableCloud, ReportsItselfUnavailableAndFailsEveryOperationAfterReturning) {
    UnavailableCloud cloud;
    EXPECT_FALSE(cloud.isAvailable());
    std::vector<std::exception_ptr> failures;
    auto collect = [&](const std::exception_ptr& failure) { failures.push_back(failure); };
    bool viewerDone = false;
    cloud.checkAccount(collect);
    cloud.createZone(collect);
    cloud.saveSubscription(collect);
    cloud.saveStatus({}, collect);
    cloud.deleteRecord("MAC", collect);
    cloud.fetchViewerUntil("MAC", [&](std::optional<TimePoint> until, const std::exception_ptr& failure) {
        EXPECT_FALSE(until);
        collect(failure);
        viewerDone = true;
    });
    // Still empty here, which shows that no callback ran inside its call.
    EXPECT_TRUE(failures.empty());
    // Five operations take collect directly and the sixth reaches it through the viewer callback.
    ASSERT_TRUE(testing::waitFor([&] { return failures.size() == 6; }));
    EXPECT_TRUE(viewerDone);
    for (const auto& failure : failures) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(codeOf(failure), MacLinkCloudError::Code::unavailable);
    }
}

}  // namespace
}  // namespace kelvora
