#pragma once

#include <optional>
#include <string>

namespace kelvora {

// The unit temperatures are shown in; every temperature is held in Celsius.
enum class TempUnit { celsius, fahrenheit };

// The raw value, which is also the persisted form ("celsius").
std::string toString(TempUnit unit);
std::optional<TempUnit> tempUnitFromString(const std::string& text);

std::string label(TempUnit unit);   // "摂氏", "華氏"
std::string symbol(TempUnit unit);  // "°C", "°F"

// A Celsius temperature in the given unit.
double convert(TempUnit unit, double celsius);

}  // namespace kelvora
