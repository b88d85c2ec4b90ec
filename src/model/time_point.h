#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// Points in time as the whole system holds them: wall-clock time, any precision.
using TimePoint = std::chrono::system_clock::time_point;

// "2025-01-31T08:05:09Z": UTC, whole seconds (fractions are dropped), trailing Z.
std::string formatIso8601(TimePoint t);

// "2025-01-31T08:05:09.123Z": the same with milliseconds (truncated).
std::string formatIso8601Milliseconds(TimePoint t);

// Reads the forms above; also accepts fractional seconds and a numeric offset.
std::optional<TimePoint> parseIso8601(std::string_view text);

// Seconds since 1970-01-01 UTC as a double, and back.
double secondsSince1970(TimePoint t);
TimePoint fromSecondsSince1970(double seconds);

}  // namespace kelvora
