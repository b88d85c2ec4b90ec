/*
 * Keeps the latest read of the cloud account, so that asking for it does not repeat a slow read.
 * start and each change signal call refresh, which queues readNow on reader_; readNow stores the
 * result under mutex_, wakes callers waiting in current, and has observers told on the main thread
 * when the account differs. While the account is unavailable, the read is repeated after a pause.
 */
#include "link/cloud/cloud_account_cache.h"

#include "platform/main_thread.h"
#include "platform/scheduler.h"

namespace kelvora {

namespace {

bool same(const CloudAccount::Read& a, const CloudAccount::Read& b) {
    return a.outcome == b.outcome && a.account.connection == b.account.connection &&
           a.account.password == b.account.password;
}

}  // namespace

CloudAccountCache::CloudAccountCache(Reader read, platform::Scheduler& scheduler)
    : read_(std::move(read)), scheduler_(scheduler) {}

// Needs the cache to be owned by a shared_ptr already, or weak_from_this() is empty and changes
// are not followed.
void CloudAccountCache::start(platform::NotificationSource& storedChanged) {
    storedChanged.observe([weak = weak_from_this()] {
        if (const auto cache = weak.lock()) cache->refresh();
    });
    refresh();
}

CloudAccount::Read CloudAccountCache::current() {
    std::unique_lock lock(mutex_);
    // Waits only before the first read; from then on haveRead_ stays true.
    if (!firstRead_.wait_for(lock, firstReadWait, [this] { return haveRead_; }))
        return {CloudAccount::Read::Outcome::unavailable, {}, std::nullopt};
    return held_;
}

void CloudAccountCache::refresh() {
    {
        // Asks that come while a read waits are answered by it.
        const std::lock_guard lock(mutex_);
        if (readQueued_) return;
        readQueued_ = true;
    }
    // The reader is joined before the rest of the cache goes, so this outlives the job.
    reader_.post([this] { readNow(); });
}

void CloudAccountCache::readNow() {
    {
        const std::lock_guard lock(mutex_);
        // Cleared before read_() runs: a change that arrives during the read queues another, since
        // this one may have missed it.
        readQueued_ = false;
    }
    CloudAccount::Read read = read_();
    const bool unavailable = read.outcome == CloudAccount::Read::Outcome::unavailable;
    bool changed = false;
    {
        const std::lock_guard lock(mutex_);
        // The first read does not count as a change, so observers hear nothing of it.
        changed = haveRead_ && !same(held_, read);
        held_ = std::move(read);
        haveRead_ = true;
    }
    firstRead_.notify_all();
    if (changed) {
        platform::postToMainThread([weak = weak_from_this()] {
            if (const auto cache = weak.lock())
                for (const auto& observer : cache->observers_) observer();
        });
    }
    if (unavailable) retryLater();
}

void CloudAccountCache::retryLater() {
    platform::postToMainThread([weak = weak_from_this()] {
        const auto cache = weak.lock();
        if (!cache) return;
        cache->scheduler_.schedule(retrySpacing, retrySpacing / 10, [weak] {
            if (const auto again = weak.lock()) again->refresh();
        });
    });
}

// observers_ is not guarded by mutex_ and is walked on the main thread, so handlers must be added
// there.
void CloudAccountCache::observe(std::function<void()> handler) { observers_.push_back(std::move(handler)); }

}  // namespace kelvora
