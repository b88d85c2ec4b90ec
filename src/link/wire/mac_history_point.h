#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/time_point.h"

namespace kelvora {

// One minute of history as the phone draws it. Measurements are 32-bit floats
// and are written in their shortest form, so 0.3f travels as 0.3.
struct MacHistoryPoint {
    TimePoint t;                   // start of the minute
    std::optional<float> cpu;      // mean usage fraction
    std::optional<float> cpuTemp;  // mean CPU temperature, degrees Celsius
    std::optional<float> swapGB;   // largest swap in the minute, 2^30-byte units
    std::optional<float> memory;   // mean memory fraction

    bool operator==(const MacHistoryPoint&) const = default;

    // Appends the compact JSON object. Throws json::EncodingError on a
    // non-finite measurement.
    void appendJson(std::string& out) const;
    // Throws json::DecodingError; "t" is required, the measurements are optional.
    static MacHistoryPoint fromJson(const nlohmann::json& j);
};

}  // namespace kelvora
