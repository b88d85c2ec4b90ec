/*
 * Grades temperatures, usage and battery health, and tells which grades get a dot. The first two
 * share one pair of rising thresholds, while health is worse the lower it is.
 */
#include "ui/popover/severity.h"

namespace kelvora {

namespace {
Severity byThresholds(double value, double warning, double critical) {
    // The higher limit goes first, or critical values would stop at warning. Both limits are
    // inclusive: a usage of 0.9 is critical, 0.89 a warning.
    if (value >= critical) return MemoryPressure::critical;
    if (value >= warning) return MemoryPressure::warning;
    return MemoryPressure::normal;  // NaN lands here too
}
}  // namespace

Severity temperatureSeverity(double celsius) { return byThresholds(celsius, 80, 95); }
Severity usageSeverity(double fraction) { return byThresholds(fraction, 0.75, 0.9); }
Severity healthSeverity(double fraction) { return fraction < 0.8 ? MemoryPressure::warning : MemoryPressure::normal; }

bool drawsDot(Severity severity) { return severity == MemoryPressure::warning || severity == MemoryPressure::critical; }

}  // namespace kelvora
