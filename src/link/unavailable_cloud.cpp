/*
 * Answers each cloud operation with the unavailable error, ignoring its other arguments. The
 * answer goes through the main thread's queue, so callers get it the way they get a real cloud's.
 */
#include "link/unavailable_cloud.h"

#include "platform/main_thread.h"

namespace kelvora {

namespace {

void fail(MacLinkCloud::Done done) {
    platform::postToMainThread([done = std::move(done)] {
        done(std::make_exception_ptr(MacLinkCloudError(MacLinkCloudError::Code::unavailable)));
    });
}

}  // namespace

void UnavailableCloud::checkAccount(Done done) { fail(std::move(done)); }

void UnavailableCloud::createZone(Done done) { fail(std::move(done)); }

void UnavailableCloud::saveSubscription(Done done) { fail(std::move(done)); }

// Wraps the two-argument callback to fit fail(): the until is always empty and the failure is
// passed on.
void UnavailableCloud::fetchViewerUntil(const std::string&, ViewerDone done) {
    fail([done = std::move(done)](std::exception_ptr failure) { done(std::nullopt, std::move(failure)); });
}

void UnavailableCloud::saveStatus(const Status&, Done done) { fail(std::move(done)); }

void UnavailableCloud::deleteRecord(const std::string&, Done done) { fail(std::move(done)); }

}  // namespace kelvora
