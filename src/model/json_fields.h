/*
 * Moves typed values into and out of JSON objects. Writing runs from put through value, which
 * sends floating-point numbers on to number; reading runs from required or optional, which look
 * the member up, to the as specialization for its type. The key is passed along so that an error
 * can name the member at fault.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "model/time_point.h"

// Typed reading and writing of JSON members, shared by every record that has a
// JSON form: absent optionals are left out, non-finite numbers refuse to encode,
// and a member of the wrong type refuses to decode.
namespace kelvora::json {

struct EncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The JSON library would write NaN or infinity as null, which a reader could take for an absent
// value, so both are refused here.
inline nlohmann::json number(double value) {
    if (!std::isfinite(value)) throw EncodingError("a number is not finite");
    return value;
}

// A float is widened to double, so 0.3f is stored as 0.30000001192092896, unlike the short form
// MacHistoryPoint writes for itself.
template <typename T>
nlohmann::json value(const T& v) {
    if constexpr (std::is_floating_point_v<T>) {
        return number(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, TimePoint>) {
        return formatIso8601(v);
    } else {
        return nlohmann::json(v);
    }
}

// Overload resolution prefers this form for optionals. An empty one leaves the object untouched,
// so a member already stored under the key stays.
template <typename T>
void put(nlohmann::json& object, const char* key, const std::optional<T>& v) {
    if (v) object[key] = value(*v);
}

template <typename T>
void put(nlohmann::json& object, const char* key, const T& v) {
    object[key] = value(v);
}

// Declared without a body: a type that has no specialization below compiles but fails at link
// time.
template <typename T>
T as(const nlohmann::json& j, const char* key);

// Integers count as numbers too, so 5 reads as 5.0.
template <>
inline double as<double>(const nlohmann::json& j, const char* key) {
    if (!j.is_number()) throw DecodingError(std::string(key) + " is not a number");
    return j.get<double>();
}

template <>
inline float as<float>(const nlohmann::json& j, const char* key) {
    return static_cast<float>(as<double>(j, key));
}

template <>
inline bool as<bool>(const nlohmann::json& j, const char* key) {
    if (!j.is_boolean()) throw DecodingError(std::string(key) + " is not a Boolean");
    return j.get<bool>();
}

template <>
inline std::string as<std::string>(const nlohmann::json& j, const char* key) {
    if (!j.is_string()) throw DecodingError(std::string(key) + " is not text");
    return j.get<std::string>();
}

template <>
inline int64_t as<int64_t>(const nlohmann::json& j, const char* key) {
    if (j.is_number_integer()) {
        // Parsed non-negative integers are stored unsigned. Without this check 9223372036854775808
        // would turn into a negative number.
        if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            throw DecodingError(std::string(key) + " is out of range");
        return j.get<int64_t>();
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // Whole floats are accepted: 3.0 gives 3, while 3.5 is refused. The lower bound, -2^63,
        // fits exactly and is included; the upper, 2^63, is one more than int64_t holds and is
        // excluded, because casting it would be undefined.
        if (std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return static_cast<int64_t>(d);
    }
    throw DecodingError(std::string(key) + " is not an integer");
}

template <>
inline uint64_t as<uint64_t>(const nlohmann::json& j, const char* key) {
    if (j.is_number_unsigned()) return j.get<uint64_t>();
    // Must follow the unsigned test, because is_number_integer is true for unsigned values as
    // well.
    if (j.is_number_integer()) throw DecodingError(std::string(key) + " is negative");
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // The upper bound is 2^64, the first value that no longer fits, hence the strict
        // comparison.
        if (std::trunc(d) == d && d >= 0 && d < 1.8446744073709552e19) return static_cast<uint64_t>(d);
    }
    throw DecodingError(std::string(key) + " is not an unsigned integer");
}

template <>
inline TimePoint as<TimePoint>(const nlohmann::json& j, const char* key) {
    if (!j.is_string()) throw DecodingError(std::string(key) + " is not a date");
    auto t = parseIso8601(j.get_ref<const std::string&>());
    if (!t) throw DecodingError(std::string(key) + " is not an ISO 8601 date");
    return *t;
}

// Returns the same reference it was given, so the result is valid only as long as j is.
inline const nlohmann::json& object(const nlohmann::json& j, const char* what) {
    if (!j.is_object()) throw DecodingError(std::string(what) + " is not an object");
    return j;
}

// A required member, read by read(member).
template <typename Read>
auto required(const nlohmann::json& object, const char* key, Read read) {
    // Only absence is tested here. A member that is null reaches read, and the as specializations
    // above refuse it as the wrong type.
    auto it = object.find(key);
    if (it == object.end()) throw DecodingError(std::string("missing ") + key);
    return read(*it);
}

template <typename T>
T required(const nlohmann::json& object, const char* key) {
    return required(object, key, [key](const nlohmann::json& j) { return as<T>(j, key); });
}

// An optional member, read by read(member): missing (or null) gives absent.
template <typename Read>
auto optional(const nlohmann::json& object, const char* key, Read read) -> std::optional<decltype(read(object))> {
    auto it = object.find(key);
    // Only a missing or null member gives absent; one of the wrong type still makes read throw.
    if (it == object.end() || it->is_null()) return std::nullopt;
    return read(*it);
}

template <typename T>
std::optional<T> optional(const nlohmann::json& object, const char* key) {
    return optional(object, key, [key](const nlohmann::json& j) { return as<T>(j, key); });
}

}  // namespace kelvora::json
