/*
 * Turns one history point into JSON and back. Each measurement is an optional float that travels
 * as a double, widened by shortestDecimal on writing and narrowed by measurement on reading. A
 * non-finite float throws in either direction.
 */
#include "link/mac_history_point.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/json_fields.h"

namespace kelvora {

namespace {

// The double nearest to the float's shortest decimal form: the JSON writer
// prints that decimal, and reading it back as a float gives the same float.
std::optional<double> shortestDecimal(const std::optional<float>& value) {
    if (!value) return std::nullopt;
    if (!std::isfinite(*value)) throw json::EncodingError("a number is not finite");
    char text[32];
    // Casting 0.1f straight to double would give 0.10000000149011612; going through the text "0.1"
    // gives 0.1. The shortest form of a finite float fits well within 32 characters, so the
    // conversion's error code needs no check.
    const auto written = std::to_chars(text, text + sizeof text, *value);
    double decimal = 0;
    std::from_chars(text, written.ptr, decimal);
    return decimal;
}

std::optional<float> measurement(const nlohmann::json& object, const char* key) {
    const auto value = json::optional<double>(object, key);
    if (!value) return std::nullopt;
    const auto single = static_cast<float>(*value);
    // 1e39 is finite as a double but becomes infinity as a float, so it is refused here.
    if (!std::isfinite(single)) throw json::DecodingError(std::string(key) + " is out of range");
    return single;
}

}  // namespace

nlohmann::json MacHistoryPoint::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    json::put(j, "t", t);
    json::put(j, "cpu", shortestDecimal(cpu));
    json::put(j, "cpuTemp", shortestDecimal(cpuTemp));
    json::put(j, "swapGB", shortestDecimal(swapGB));
    json::put(j, "memory", shortestDecimal(memory));
    return j;
}

MacHistoryPoint MacHistoryPoint::fromJson(const nlohmann::json& j) {
    const auto& object = json::object(j, "history point");
    MacHistoryPoint point;
    point.t = json::required<TimePoint>(object, "t");
    point.cpu = measurement(object, "cpu");
    point.cpuTemp = measurement(object, "cpuTemp");
    point.swapGB = measurement(object, "swapGB");
    point.memory = measurement(object, "memory");
    return point;
}

}  // namespace kelvora
