#include "link/wire/mac_history_point.h"

#include <charconv>
#include <cmath>
#include <string>

#include "model/json_fields.h"

namespace kelvora {

namespace {

// The shortest decimal that reads back as the same float: 0.3f is written 0.3.
void appendMember(std::string& out, const char* key, const std::optional<float>& value) {
    if (!value) return;
    if (!std::isfinite(*value)) throw json::EncodingError("a number is not finite");
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, *value);
    out += ",\"";
    out += key;
    out += "\":";
    out.append(number, written.ptr);
}

std::optional<float> measurement(const nlohmann::json& object, const char* key) {
    const auto value = json::optional<double>(object, key);
    if (!value) return std::nullopt;
    const auto single = static_cast<float>(*value);
    if (!std::isfinite(single)) throw json::DecodingError(std::string(key) + " is out of range");
    return single;
}

}  // namespace

// Written by hand rather than through a JSON tree: a payload carries 120 of
// these every two seconds, and every value is a date or a number.
void MacHistoryPoint::appendJson(std::string& out) const {
    out += "{\"t\":\"";
    out += formatIso8601(t);
    out += '"';
    appendMember(out, "cpu", cpu);
    appendMember(out, "cpuTemp", cpuTemp);
    appendMember(out, "swapGB", swapGB);
    appendMember(out, "memory", memory);
    out += '}';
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
