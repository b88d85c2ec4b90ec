/*
 * Maps a temperature unit to its persisted word, shown name and symbol, and converts Celsius
 * values for display.
 */
#include "store/temp_unit.h"

#include "store/store_texts.h"

namespace kelvora {

std::string toString(TempUnit unit) { return unit == TempUnit::fahrenheit ? "fahrenheit" : "celsius"; }

// Matching is exact: "Celsius" or an empty string gives nullopt, leaving the fallback to the
// caller.
std::optional<TempUnit> tempUnitFromString(const std::string& text) {
    if (text == "celsius") return TempUnit::celsius;
    if (text == "fahrenheit") return TempUnit::fahrenheit;
    return std::nullopt;
}

std::string label(TempUnit unit) {
    return unit == TempUnit::fahrenheit ? store_texts::fahrenheitName : store_texts::celsiusName;
}

std::string symbol(TempUnit unit) {
    return unit == TempUnit::fahrenheit ? store_texts::fahrenheitSymbol : store_texts::celsiusSymbol;
}

double convert(TempUnit unit, double celsius) {
    if (unit == TempUnit::celsius) return celsius;
    // 100 gives 900 / 5 + 32 = 212.
    return celsius * 9 / 5 + 32;
}

}  // namespace kelvora
