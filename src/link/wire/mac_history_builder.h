#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "link/wire/mac_history_point.h"
#include "model/time_point.h"

namespace kelvora {

// Turns the stream of samples into one-minute buckets covering the last two
// hours. A bucket closes only when a sample of another minute arrives.
struct MacHistoryBuilder {
    static constexpr int64_t windowSeconds = 7200;
    static constexpr int64_t futureSeconds = 60;
    static constexpr size_t maxPoints = 120;

    std::vector<MacHistoryPoint> finished;
    std::optional<TimePoint> bucketStart;
    double cpuSum = 0;
    int64_t cpuN = 0;
    double tempSum = 0;
    int64_t tempN = 0;
    std::optional<double> swapMax;
    double memSum = 0;
    int64_t memN = 0;

    bool operator==(const MacHistoryBuilder&) const = default;

    void add(TimePoint date, std::optional<double> cpuUsage, std::optional<double> cpuTemperature,
             std::optional<uint64_t> swapBytes, std::optional<double> memoryFraction);

    // The open bucket as a point; none before the first sample or when the
    // bucket holds no value at all.
    std::optional<MacHistoryPoint> currentPoint() const;

    // Keeps the points from now - 2 h to now + 60 s (both inclusive), sorted by
    // minute, at most the newest 120.
    static std::vector<MacHistoryPoint> prune(std::vector<MacHistoryPoint> points, TimePoint now);

    // The finished points plus the open bucket, pruned; the builder is unchanged.
    std::vector<MacHistoryPoint> payloadHistory(TimePoint now) const;
};

}  // namespace kelvora
