#pragma once

#include <atomic>
#include <thread>

namespace kelvora::platform {

// Keeps a worker thread on the CPU of the thread that last handed it work.
// The caller goes on to wait, or back to its event loop, so the worker wakes
// on a CPU that is awake and about to be free instead of one woken from idle
// for it: on a virtual machine that wake-up (an interrupt sent to the other
// CPU, its return from halt) is most of what a hand-off costs.
class WorkerPlacement {
public:
    // From the caller's thread, before waking the worker. Cheap when the
    // caller is still on the CPU it was on last time; a failure leaves the
    // worker where it may run.
    void moveToCallersCPU(std::thread& worker);

private:
    std::atomic<int> cpu_{-1};
};

}  // namespace kelvora::platform
