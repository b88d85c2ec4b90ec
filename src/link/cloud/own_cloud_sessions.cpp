/*
 * Keeps a mutex-guarded multiset of server process numbers, one element per living Entry, for
 * includes to look up.
 */
#include "link/cloud/own_cloud_sessions.h"

namespace kelvora {

OwnCloudSessions::Entry::Entry(std::shared_ptr<OwnCloudSessions> sessions, int serverProcess)
    : sessions_(std::move(sessions)), serverProcess_(serverProcess) {
    const std::lock_guard lock(sessions_->mutex_);
    sessions_->processes_.insert(serverProcess_);
}

OwnCloudSessions::Entry::~Entry() {
    const std::lock_guard lock(sessions_->mutex_);
    // Erased by iterator, so one element goes; erasing by value would also drop equal numbers that
    // other entries still hold.
    sessions_->processes_.erase(sessions_->processes_.find(serverProcess_));
}

bool OwnCloudSessions::includes(int serverProcess) const {
    const std::lock_guard lock(mutex_);
    return processes_.contains(serverProcess);
}

}  // namespace kelvora
