/*
 * Averages one minute's snapshots into a single history row. Each figure has its own sum and
 * count, so a sample that lacks a figure leaves that mean untouched. The sample's date isn't
 * compared with the minute, so callers must pick the right instance with minuteOf first.
 */
#include "store/minute_means.h"

#include <chrono>
#include <cmath>

namespace kelvora {

int64_t MinuteMeans::minuteOf(TimePoint date) {
    // Floor rounds toward the past on both sides of 1970: 125 s gives 120, -5 s gives -60.
    return std::chrono::floor<std::chrono::minutes>(date).time_since_epoch() / std::chrono::seconds(1);
}

void MinuteMeans::Mean::add(std::optional<double> value) {
    // A single NaN or infinity would stay in the sum and spoil the whole minute's mean.
    if (!value || !std::isfinite(*value)) return;
    sum += *value;
    ++count;
}

std::optional<double> MinuteMeans::Mean::value() const {
    if (count == 0) return std::nullopt;
    return sum / count;
}

void MinuteMeans::add(const MacSnapshot& s) {
    const auto temperature = [&](std::optional<double> TemperatureSummary::*which) -> std::optional<double> {
        return s.temperatures ? (*s.temperatures).*which : std::nullopt;
    };
    const auto real = [](const auto& value) -> std::optional<double> {
        if (!value) return std::nullopt;
        return static_cast<double>(*value);
    };
    cpu_.add(s.cpuUsage);
    memory_.add(s.memoryFraction());
    gpu_.add(s.gpuUsage);
    cpuTemperature_.add(temperature(&TemperatureSummary::cpuAverage));
    gpuTemperature_.add(temperature(&TemperatureSummary::gpu));
    power_.add(s.powerWatts);
    networkDown_.add(s.netDownBytesPerSec);
    networkUp_.add(s.netUpBytesPerSec);
    diskFree_.add(real(s.diskFree));
}

platform::HistoryRow MinuteMeans::row() const {
    // The values are matched to the row's fields by position, so their order matters.
    return {minute_,
            cpu_.value(),
            memory_.value(),
            gpu_.value(),
            cpuTemperature_.value(),
            gpuTemperature_.value(),
            power_.value(),
            networkDown_.value(),
            networkUp_.value(),
            diskFree_.value()};
}

}  // namespace kelvora
