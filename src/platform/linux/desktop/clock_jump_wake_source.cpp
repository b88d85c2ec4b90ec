/*
 * Tells a resume from a mere clock set: each change notice compares the time asleep with the value
 * kept from the previous look.
 */
#include "platform/linux/desktop/clock_jump_wake_source.h"

#include "platform/linux/desktop/clock_reading.h"

namespace kelvora::platform {

std::chrono::nanoseconds ClockJumpWakeSource::systemTimeAsleep() {
    return clockReading(CLOCK_BOOTTIME) - clockReading(CLOCK_MONOTONIC);
}

// The first reading calls timeAsleep_, so that member must stay declared before lastSeen_.
ClockJumpWakeSource::ClockJumpWakeSource(TimeAsleep timeAsleep, QObject* parent)
    : QObject(parent), timeAsleep_(std::move(timeAsleep)), lastSeen_(timeAsleep_()) {
    connect(&watch_, &ClockChangeWatch::changed, this, &ClockJumpWakeSource::check);
}

void ClockJumpWakeSource::check() {
    const std::chrono::nanoseconds seen = timeAsleep_();
    const bool slept = seen - lastSeen_ > shortestSleep;
    // Kept even after small growth, so separate jitters never add up to a wake.
    lastSeen_ = seen;
    if (slept) emit woke();
}

}  // namespace kelvora::platform
