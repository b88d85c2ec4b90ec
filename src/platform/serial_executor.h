#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/worker_placement.h"

namespace kelvora::platform {

// One worker thread that runs the jobs handed to it one at a time, in the order
// they arrive. Destruction runs what is queued, then joins. The worker runs on
// the CPU of whoever posted last, which makes the hand-off a switch on one CPU.
class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    WorkerPlacement placement_;
    std::thread worker_;
};

}  // namespace kelvora::platform
