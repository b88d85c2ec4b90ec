#pragma once

#include "platform/scheduler.h"

namespace kelvora::platform {

// Timers on CLOCK_BOOTTIME (a timerfd watched by the calling thread's Qt event
// loop), so a sleep that spans a system suspend ends on time. Each timer is
// armed for its exact deadline; tolerance only lets work join a wake-up of the
// same thread that is already armed inside [deadline, deadline + tolerance].
class BoottimeScheduler final : public Scheduler {
public:
    std::chrono::system_clock::time_point now() override;
    MonotonicClock::time_point monotonicNow() override;
    ScheduledWork schedule(Duration delay, Duration tolerance, std::function<void()> work) override;
};

}  // namespace kelvora::platform
