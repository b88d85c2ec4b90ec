/*
 * Maps temperature sources and sensor groups to fixed strings and back, giving nullopt for a
 * string that does not match exactly, case included.
 */
#include "readers/sensor_reading.h"

namespace kelvora {

std::string rawValue(TempSource source) { return source == TempSource::smc ? "SMC" : "HID"; }

std::string rawValue(SensorGroup group) {
    switch (group) {
        case SensorGroup::cpu: return "cpu";
        case SensorGroup::gpu: return "gpu";
        case SensorGroup::battery: return "battery";
        case SensorGroup::ssd: return "ssd";
        case SensorGroup::other: return "other";
    }
    return "other";
}

std::optional<TempSource> tempSourceFromRaw(const std::string& raw) {
    if (raw == "HID") return TempSource::hid;
    if (raw == "SMC") return TempSource::smc;
    return std::nullopt;
}

// Searches through rawValue itself, so the reverse mapping follows a change to those strings; a
// group left out of allSensorGroups would never be found.
std::optional<SensorGroup> sensorGroupFromRaw(const std::string& raw) {
    for (SensorGroup g : allSensorGroups)
        if (rawValue(g) == raw) return g;
    return std::nullopt;
}

}  // namespace kelvora
