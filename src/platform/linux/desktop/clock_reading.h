#pragma once

#include <chrono>

#include <time.h>

namespace kelvora::platform {

// What one of the kernel's clocks reads now.
inline std::chrono::nanoseconds clockReading(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// A reading of a clock as the kernel's timer calls take it.
inline timespec asTimespec(std::chrono::nanoseconds reading) {
    using namespace std::chrono;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(duration_cast<seconds>(reading).count());
    ts.tv_nsec = static_cast<long>((reading % seconds(1)).count());
    return ts;
}

}  // namespace kelvora::platform
