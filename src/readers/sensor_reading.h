#pragma once

#include <optional>
#include <string>

namespace kelvora {

// Where a temperature reading came from.
enum class TempSource { hid, smc };

// Temperature groups, in their fixed order.
enum class SensorGroup { cpu, gpu, battery, ssd, other };

std::string rawValue(TempSource source);  // "HID", "SMC"
std::string rawValue(SensorGroup group);  // "cpu", "gpu", "battery", "ssd", "other"
std::optional<TempSource> tempSourceFromRaw(const std::string& raw);
std::optional<SensorGroup> sensorGroupFromRaw(const std::string& raw);

inline constexpr SensorGroup allSensorGroups[] = {SensorGroup::cpu, SensorGroup::gpu, SensorGroup::battery,
                                                  SensorGroup::ssd, SensorGroup::other};

// One temperature value in degrees Celsius.
struct SensorReading {
    std::string name;
    double value = 0;
    TempSource source = TempSource::hid;

    bool operator==(const SensorReading&) const = default;
};

}  // namespace kelvora
