#pragma once

#include <vector>

namespace kelvora {

// The vertical range of a history chart.
struct ChartDomain {
    double lower = 0;
    double upper = 1;

    bool operator==(const ChartDomain&) const = default;
};

// No values: 0 to 1. Otherwise lo − 2 to max(hi, lo + 4) + 2, so the range spans
// at least 8 and leaves 2 of margin on both sides. Values that are not finite
// are left out.
ChartDomain chartDomain(const std::vector<double>& values);

}  // namespace kelvora
