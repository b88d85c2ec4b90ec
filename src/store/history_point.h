#pragma once

#include <optional>

#include "model/time_point.h"

namespace kelvora {

// One point of the popover's ten-minute charts.
struct HistoryPoint {
    TimePoint date;              // also the point's identity
    double cpu = 0;              // total CPU usage 0..1
    std::optional<double> temp;  // CPU average temperature, degrees Celsius

    bool operator==(const HistoryPoint&) const = default;
};

}  // namespace kelvora
