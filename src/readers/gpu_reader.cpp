/*
 * Asks every accelerator service for its performance statistics and keeps the highest utilisation
 * as a fraction. Services without a usable figure are skipped, and the result is absent when none
 * has one.
 */
#include "readers/gpu_reader.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

std::optional<double> readGPUUsage(platform::IORegistry& registry) {
    auto services = registry.matchingServices("IOAccelerator");
    if (!services) return std::nullopt;
    std::optional<double> busiest;
    for (platform::RegistryEntry service : *services) {
        auto statistics = registry.property(service, "PerformanceStatistics");
        // Released before the checks, so that a skipped service is released too.
        registry.release(service);
        const auto* dictionary = statistics ? statistics->dictionaryValue() : nullptr;
        if (!dictionary) continue;
        auto utilization = dictionary->find("Device Utilization %");
        if (utilization == dictionary->end()) continue;
        auto percent = utilization->second.doubleValue();
        if (!percent || std::isnan(*percent)) continue;  // NaN would make the snapshot unencodable
        const double fraction = std::clamp(*percent / 100.0, 0.0, 1.0);
        // The first usable figure is compared with itself, so an idle GPU gives 0 and not an
        // absent value.
        busiest = std::max(busiest.value_or(fraction), fraction);
    }
    return busiest;
}

}  // namespace kelvora
