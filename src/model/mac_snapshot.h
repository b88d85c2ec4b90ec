#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/time_point.h"

namespace kelvora {

// One performance level (cluster) of the processor.
struct CPUCoreGroup {
    std::string name;
    int64_t count = 0;
    double usage = 0;  // mean busy fraction of the level's CPUs

    bool operator==(const CPUCoreGroup&) const = default;
};

enum class MemoryPressure { normal, warning, critical };

std::string toString(MemoryPressure pressure);
std::optional<MemoryPressure> memoryPressureFromString(const std::string& text);

// Grouped temperatures in degrees Celsius.
struct TemperatureSummary {
    std::optional<double> cpuAverage;
    std::optional<double> cpuMax;
    std::optional<double> gpu;
    std::optional<double> battery;
    std::optional<double> ssd;
    std::optional<double> other;
    std::map<std::string, std::string> sources;  // group raw value -> "SMC" or "HID"

    bool operator==(const TemperatureSummary&) const = default;
};

struct FanReading {
    double rpm = 0;
    std::optional<double> maxRPM;

    bool operator==(const FanReading&) const = default;
};

struct BatteryInfo {
    std::optional<double> percent;  // a fraction 0..1 despite the name
    bool isCharging = false;
    bool onACPower = false;
    std::optional<int64_t> cycleCount;
    std::optional<double> healthPercent;  // a fraction 0..1, capped at 1
    std::optional<int64_t> maxCapacityMAh;
    std::optional<int64_t> designCapacityMAh;

    bool operator==(const BatteryInfo&) const = default;
};

// One sample of the whole machine; every field but date is optional.
struct MacSnapshot {
    TimePoint date;
    std::optional<std::string> model;
    std::optional<std::string> chip;
    std::optional<double> cpuUsage;
    std::optional<std::vector<double>> cpuCores;
    std::optional<std::vector<CPUCoreGroup>> cpuGroups;
    std::optional<double> gpuUsage;
    std::optional<uint64_t> memoryUsed;
    std::optional<uint64_t> memoryTotal;
    std::optional<MemoryPressure> memoryPressure;
    std::optional<uint64_t> swapUsed;
    std::optional<TemperatureSummary> temperatures;
    std::optional<int64_t> fanCount;
    std::optional<std::vector<FanReading>> fans;
    std::optional<double> powerWatts;
    std::optional<BatteryInfo> battery;
    std::optional<double> netDownBytesPerSec;
    std::optional<double> netUpBytesPerSec;
    std::optional<uint64_t> diskFree;
    std::optional<uint64_t> diskTotal;

    bool operator==(const MacSnapshot&) const = default;

    // memoryUsed / memoryTotal capped at 1; absent without both or with a zero total.
    std::optional<double> memoryFraction() const;
    // 1 - diskFree / diskTotal clamped to 0..1; absent without both or with a zero total.
    std::optional<double> diskUsedFraction() const;
};

}  // namespace kelvora
