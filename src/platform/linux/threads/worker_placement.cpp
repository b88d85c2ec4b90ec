/*
 * Pins a worker thread to the CPU its caller runs on, skipping the affinity call while that CPU
 * stays the same.
 */
#include "platform/worker_placement.h"

#include <pthread.h>
#include <sched.h>

namespace kelvora::platform {

void WorkerPlacement::moveToCallersCPU(std::thread& worker) {
    const int cpu = ::sched_getcpu();
    if (cpu < 0 || cpu >= CPU_SETSIZE || cpu_.exchange(cpu, std::memory_order_relaxed) == cpu) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (::pthread_setaffinity_np(worker.native_handle(), sizeof set, &set) != 0)
        cpu_.store(-1, std::memory_order_relaxed);
}

}  // namespace kelvora::platform
