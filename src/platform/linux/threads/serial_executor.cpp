/*
 * Runs posted jobs one at a time, in the order they were queued, on a single worker thread. The
 * mutex guards the queue and the stop flag.
 */
#include "platform/serial_executor.h"

namespace kelvora::platform {

SerialExecutor::SerialExecutor() : worker_([this] { run(); }) {}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void SerialExecutor::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    placement_.moveToCallersCPU(worker_);
    wake_.notify_one();
}

void SerialExecutor::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // An empty queue here means stopping. Jobs still queued are run first, so the
            // destructor waits for them.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run without the lock, so a job may itself call post().
        job();
    }
}

}  // namespace kelvora::platform
