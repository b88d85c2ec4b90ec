/*
 * Finds the lowest and highest finite value in one pass, then widens them.
 */
#include "ui/popover/chart_domain.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

ChartDomain chartDomain(const std::vector<double>& values) {
    bool any = false;
    double lo = 0;
    double hi = 0;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    if (!any) return {0, 1};
    // 40 and 42 give 38 to 46: hi is raised to 44 first.
    return {lo - 2, (hi > lo + 4 ? hi : lo + 4) + 2};
}

}  // namespace kelvora
