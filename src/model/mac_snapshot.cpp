/*
 * Translates memory pressure to and from its text name and works out the used fractions of memory
 * and disk. The two name functions mirror each other, so a new level has to be added to both.
 */
#include "model/mac_snapshot.h"

#include <algorithm>

namespace kelvora {

std::string toString(MemoryPressure pressure) {
    switch (pressure) {
        case MemoryPressure::normal: return "normal";
        case MemoryPressure::warning: return "warning";
        case MemoryPressure::critical: return "critical";
    }
    // Reached only for a value outside the three enumerators.
    return "normal";
}

std::optional<MemoryPressure> memoryPressureFromString(const std::string& text) {
    if (text == "normal") return MemoryPressure::normal;
    if (text == "warning") return MemoryPressure::warning;
    if (text == "critical") return MemoryPressure::critical;
    return std::nullopt;
}

std::optional<double> MacSnapshot::memoryFraction() const {
    // A zero total would divide to NaN or infinity, which JSON encoding refuses.
    if (!memoryUsed || !memoryTotal || *memoryTotal == 0) return std::nullopt;
    return std::min(static_cast<double>(*memoryUsed) / static_cast<double>(*memoryTotal), 1.0);
}

std::optional<double> MacSnapshot::diskUsedFraction() const {
    if (!diskFree || !diskTotal || *diskTotal == 0) return std::nullopt;
    // With 125 free of 500 the result is 0.75. If free exceeds the total, say 600 of 500, the raw
    // value is -0.2 and the clamp gives 0.
    return std::clamp(1.0 - static_cast<double>(*diskFree) / static_cast<double>(*diskTotal), 0.0, 1.0);
}

}  // namespace kelvora
