#pragma once

#include <chrono>
#include <functional>

#include <QObject>

#include "platform/linux/desktop/clock_change_watch.h"

namespace kelvora::platform {

// Finds the machine's wakes without logind. CLOCK_BOOTTIME counts the time
// spent asleep and CLOCK_MONOTONIC does not, so the gap between them grows by
// each sleep. The gap is looked at each time the clock-change watch fires,
// which the kernel does at every resume: no timer wakes the idle process.
class ClockJumpWakeSource final : public QObject {
    Q_OBJECT

public:
    // How far CLOCK_BOOTTIME is ahead of CLOCK_MONOTONIC: the time asleep since boot.
    using TimeAsleep = std::function<std::chrono::nanoseconds()>;
    // A smaller growth of the gap is taken for the jitter of reading two clocks.
    static constexpr std::chrono::seconds shortestSleep{1};

    static std::chrono::nanoseconds systemTimeAsleep();

    explicit ClockJumpWakeSource(TimeAsleep timeAsleep = systemTimeAsleep, QObject* parent = nullptr);

    // Looks at the clocks now: woke() when the machine slept since the last look.
    void check();

signals:
    void woke();

private:
    TimeAsleep timeAsleep_;
    std::chrono::nanoseconds lastSeen_;
    ClockChangeWatch watch_;
};

}  // namespace kelvora::platform
