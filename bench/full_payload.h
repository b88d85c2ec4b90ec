/*
 * Builds fixed benchmark input around one constant instant, so every run starts from the same
 * values. The snapshot is dated at that instant and the history is fed minute by minute up to it;
 * a caller joins the two by asking the builder for its payload history at the same instant.
 */
#pragma once

// The payload the link sends most: one full snapshot and 120 minute buckets.
#include <chrono>
#include <vector>

#include "link/wire/mac_history_builder.h"
#include "model/mac_snapshot.h"

namespace kelvora::bench {

// A multiple of 60 s, so stepping back by whole minutes keeps each history sample on a minute
// boundary.
inline const TimePoint now = TimePoint{std::chrono::seconds(1'740'822'060)};

inline MacSnapshot fullSnapshot() {
    MacSnapshot s;
    s.date = now;
    s.model = "Mac15,3";
    s.chip = "Apple M3 Pro";
    s.cpuUsage = 0.2371;
    s.cpuCores = std::vector<double>{0.61, 0.43, 0.12, 0.08, 0.33, 0.27, 0.05, 0.02, 0.19, 0.71, 0.4, 0.09};
    s.cpuGroups = std::vector<CPUCoreGroup>{{"Performance", 6, 0.31}, {"Efficiency", 6, 0.16}};
    s.gpuUsage = 0.123;
    s.memoryUsed = 12'884'901'888ull;
    s.memoryTotal = 19'327'352'832ull;
    s.memoryPressure = MemoryPressure::normal;
    s.swapUsed = 1'073'741'824ull;
    s.temperatures = TemperatureSummary{
        48.25, 61.5, 44.0, 31.2, 38.9, 40.1, {{"cpu", "SMC"}, {"gpu", "SMC"}, {"battery", "HID"}, {"ssd", "HID"}}};
    s.fanCount = 2;
    s.fans = std::vector<FanReading>{{1834.5, 5800}, {1790.25, 5800}};
    s.powerWatts = 14.73;
    s.battery = BatteryInfo{0.87, false, true, 231, 0.93, 6075, 6530};
    s.netDownBytesPerSec = 183'442.5;
    s.netUpBytesPerSec = 20'117.25;
    s.diskFree = 312'004'591'616ull;
    s.diskTotal = 994'662'584'320ull;
    return s;
}

inline MacHistoryBuilder twoHoursOfHistory() {
    MacHistoryBuilder builder;
    // Counts down so the samples go in oldest first, both ends included: 121 calls, the CPU share
    // falling from 0.1 + 0.36 = 0.46 to 0.1.
    for (int minute = 120; minute >= 0; --minute) {
        const TimePoint t = now - std::chrono::minutes(minute);
        builder.add(t, 0.1 + 0.003 * minute, 45.0 + 0.07 * minute, 1'073'741'824ull + 977ull * minute,
                    0.6 + 0.001 * minute);
    }
    return builder;
}

}  // namespace kelvora::bench
