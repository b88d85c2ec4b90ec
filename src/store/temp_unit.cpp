#include "store/temp_unit.h"

namespace kelvora {

std::string toString(TempUnit unit) { return unit == TempUnit::fahrenheit ? "fahrenheit" : "celsius"; }

std::optional<TempUnit> tempUnitFromString(const std::string& text) {
    if (text == "celsius") return TempUnit::celsius;
    if (text == "fahrenheit") return TempUnit::fahrenheit;
    return std::nullopt;
}

std::string label(TempUnit unit) { return unit == TempUnit::fahrenheit ? "華氏" : "摂氏"; }

std::string symbol(TempUnit unit) { return unit == TempUnit::fahrenheit ? "°F" : "°C"; }

double convert(TempUnit unit, double celsius) {
    if (unit == TempUnit::celsius) return celsius;
    return celsius * 9 / 5 + 32;
}

}  // namespace kelvora
