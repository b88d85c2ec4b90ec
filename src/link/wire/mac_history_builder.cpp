/*
 * Condenses samples into one history point per clock minute. add() gathers sums, counts and the
 * swap peak for the open minute and moves its point to finished when the minute changes;
 * payloadHistory() returns the finished points plus the open one, pruned.
 */
#include "link/wire/mac_history_builder.h"

#include <algorithm>
#include <chrono>

namespace kelvora {

namespace {

constexpr double bytesPerGB = 1073741824.0;

std::optional<float> mean(double sum, int64_t n) {
    if (n <= 0) return std::nullopt;
    return static_cast<float>(sum / static_cast<double>(n));
}

}  // namespace

// Samples at 10:03:20 and 10:03:50 share the 10:03 bucket; one at 10:04:05 closes it. CPU values
// 0.2 and 0.4 give 0.3, and a missing value leaves its count alone, so it does not pull the mean
// down.
void MacHistoryBuilder::add(TimePoint date, std::optional<double> cpuUsage, std::optional<double> cpuTemperature,
                            std::optional<uint64_t> swapBytes, std::optional<double> memoryFraction) {
    const TimePoint minute = std::chrono::floor<std::chrono::minutes>(date);
    if (bucketStart && *bucketStart != minute) {
        if (auto point = currentPoint()) finished.push_back(*point);
        cpuSum = tempSum = memSum = 0;
        cpuN = tempN = memN = 0;
        swapMax.reset();
    }
    bucketStart = minute;
    if (cpuUsage) {
        cpuSum += *cpuUsage;
        ++cpuN;
    }
    if (cpuTemperature) {
        tempSum += *cpuTemperature;
        ++tempN;
    }
    if (memoryFraction) {
        memSum += *memoryFraction;
        ++memN;
    }
    // Swap keeps the minute's peak, not its mean.
    if (swapBytes) swapMax = std::max(static_cast<double>(*swapBytes) / bytesPerGB, swapMax.value_or(0));
    finished = prune(std::move(finished), date);
}

std::optional<MacHistoryPoint> MacHistoryBuilder::currentPoint() const {
    if (!bucketStart) return std::nullopt;
    // A minute without a single value yields no point.
    if (cpuN <= 0 && tempN <= 0 && !swapMax && memN <= 0) return std::nullopt;
    MacHistoryPoint point;
    point.t = *bucketStart;
    point.cpu = mean(cpuSum, cpuN);
    point.cpuTemp = mean(tempSum, tempN);
    point.memory = mean(memSum, memN);
    if (swapMax) point.swapGB = static_cast<float>(*swapMax);
    return point;
}

// Both limits are inclusive. Points too far ahead, as after the clock is set back, go as well.
std::vector<MacHistoryPoint> MacHistoryBuilder::prune(std::vector<MacHistoryPoint> points, TimePoint now) {
    const TimePoint earliest = now - std::chrono::seconds(windowSeconds);
    const TimePoint latest = now + std::chrono::seconds(futureSeconds);
    std::erase_if(points, [&](const MacHistoryPoint& p) { return p.t < earliest || p.t > latest; });
    std::stable_sort(points.begin(), points.end(),
                     [](const MacHistoryPoint& a, const MacHistoryPoint& b) { return a.t < b.t; });
    // The points are sorted by now, so the oldest are cut.
    if (points.size() > maxPoints) points.erase(points.begin(), points.end() - maxPoints);
    return points;
}

// Works on a copy and leaves the open minute open, so its point may differ in the next payload.
std::vector<MacHistoryPoint> MacHistoryBuilder::payloadHistory(TimePoint now) const {
    auto points = finished;
    if (auto point = currentPoint()) points.push_back(*point);
    return prune(std::move(points), now);
}

}  // namespace kelvora
