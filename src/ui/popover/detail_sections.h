#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/mac_snapshot.h"
#include "store/temp_unit.h"
#include "ui/popover/severity.h"

namespace kelvora {

// One labelled value of a section.
struct DetailValue {
    std::string label;
    std::string value;
    Severity severity;

    bool operator==(const DetailValue&) const = default;
};

// A line of a section body: a one-line row (one value), a row of cells side by
// side, or a note (the value alone, in the secondary colour).
struct DetailLine {
    enum class Kind { row, cells, note };
    Kind kind = Kind::row;
    std::vector<DetailValue> values;

    bool operator==(const DetailLine&) const = default;
};

struct DetailSection {
    std::string header;
    std::vector<DetailLine> lines;  // never a cell row without cells

    bool operator==(const DetailSection&) const = default;
};

// c degrees Celsius in the display unit, rounded, with the unit symbol: 52°C.
std::string temperatureText(double celsius, TempUnit unit);
// "Efficiency" → 高効率コア, "Performance" → 高性能コア, "Super" → スーパーコア, else unchanged.
std::string clusterTitle(const std::string& name);

// The sections the snapshot has data for, in the popover's order; none
// without a snapshot.
std::vector<DetailSection> detailSections(const std::optional<MacSnapshot>& snapshot, TempUnit unit);

}  // namespace kelvora
