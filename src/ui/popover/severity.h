#pragma once

#include <optional>

#include "model/mac_snapshot.h"

namespace kelvora {

// The level of a shown value; warning and critical draw a dot, normal and
// absent draw none. Memory pressure is its own severity.
using Severity = std::optional<MemoryPressure>;

// Degrees Celsius, whatever unit is displayed: 95 or more critical, 80 or more warning.
Severity temperatureSeverity(double celsius);
// A busy fraction: 0.9 or more critical, 0.75 or more warning.
Severity usageSeverity(double fraction);
// Battery health fraction: below 0.8 warning, never critical.
Severity healthSeverity(double fraction);

bool drawsDot(Severity severity);

}  // namespace kelvora
