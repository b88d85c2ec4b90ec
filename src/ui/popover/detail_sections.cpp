/*
 * Turns a snapshot into plain section data: headers, lines, and labelled values with a severity,
 * with no widgets involved. detailSections decides which sections appear by testing the snapshot's
 * optional fields, and one helper per larger section fills in the lines. The helpers for memory
 * and fans dereference the fields tested there, so those tests must stay ahead of the calls.
 * Within a section, a missing reading drops its own cell or row, and the rest stay.
 */
#include "ui/popover/detail_sections.h"

#include "store/value_format.h"
#include "ui/popover/popover_texts.h"

namespace kelvora {

namespace {

using Kind = DetailLine::Kind;

std::string pressureText(MemoryPressure pressure) {
    switch (pressure) {
        case MemoryPressure::warning: return popover_texts::pressureWarning;
        case MemoryPressure::critical: return popover_texts::pressureCritical;
        case MemoryPressure::normal: break;
    }
    return popover_texts::pressureNormal;
}

// Adds a cell row when it has cells; an empty one takes no room.
void addCells(DetailSection& section, std::vector<DetailValue> cells) {
    // This check is what keeps the promise that no cell row is without cells; cell rows should be
    // added through here.
    if (!cells.empty()) section.lines.push_back({Kind::cells, std::move(cells)});
}

void addRow(DetailSection& section, DetailValue value) { section.lines.push_back({Kind::row, {std::move(value)}}); }

DetailSection temperatures(const TemperatureSummary& t, TempUnit unit) {
    DetailSection section{popover_texts::temperaturesHeader, {}};
    if (t.cpuAverage) {
        // Without a maximum the average stands in for the hottest value. The severity follows the
        // hottest one, so a single hot core colours the row even when the average is low.
        const double hottest = t.cpuMax.value_or(*t.cpuAverage);
        addRow(section,
               {popover_texts::cpuTemperature,
                popover_texts::averageAndHottest(temperatureText(*t.cpuAverage, unit), temperatureText(hottest, unit)),
                temperatureSeverity(hottest)});
    }
    std::vector<DetailValue> cells;
    auto cell = [&](const char* label, const std::optional<double>& celsius) {
        if (celsius) cells.push_back({label, temperatureText(*celsius, unit), temperatureSeverity(*celsius)});
    };
    cell(popover_texts::gpuTemperature, t.gpu);
    cell(popover_texts::batteryTemperature, t.battery);
    cell(popover_texts::ssdTemperature, t.ssd);
    // With no GPU, battery or SSD reading nothing is added; if the CPU average is missing too, the
    // section is a header alone.
    addCells(section, std::move(cells));
    return section;
}

DetailSection cpuGroups(const std::vector<CPUCoreGroup>& groups) {
    DetailSection section{popover_texts::cpuCoresHeader, {}};
    std::vector<DetailValue> cells;
    for (const CPUCoreGroup& group : groups) {
        cells.push_back({popover_texts::coreGroup(clusterTitle(group.name), group.count), formatPercent(group.usage),
                         usageSeverity(group.usage)});
    }
    addCells(section, std::move(cells));
    return section;
}

// Needs memoryUsed and memoryTotal to be set; the caller checks both.
DetailSection memory(const MacSnapshot& s) {
    DetailSection section{popover_texts::memoryHeader, {}};
    addRow(section, {popover_texts::memoryUsed, formatMemory(*s.memoryUsed) + " / " + formatMemory(*s.memoryTotal),
                     std::nullopt});
    std::vector<DetailValue> cells;
    if (s.memoryPressure) {
        // The pressure level itself serves as the cell's severity, so text and colour come from
        // the same reading.
        cells.push_back({popover_texts::memoryPressure, pressureText(*s.memoryPressure), s.memoryPressure});
    }
    if (s.swapUsed) cells.push_back({popover_texts::swapUsed, formatMemory(*s.swapUsed), std::nullopt});
    addCells(section, std::move(cells));
    return section;
}

DetailSection fans(const MacSnapshot& s) {
    DetailSection section{popover_texts::fansHeader, {}};
    // A count of zero is a known fact and gets a note; an unknown count gives no section at all.
    // The caller has checked that fanCount is set.
    if (*s.fanCount == 0) {
        section.lines.push_back({Kind::note, {{"", popover_texts::noFans, std::nullopt}}});
        return section;
    }
    std::vector<DetailValue> cells;
    // The count can be known while the speeds are not; the section then keeps just its header.
    if (s.fans) {
        for (size_t i = 0; i < s.fans->size(); ++i) {
            // Fans are numbered from 1 for the reader, while the index starts at 0.
            cells.push_back({popover_texts::fan(i + 1), formatWhole((*s.fans)[i].rpm) + " rpm", std::nullopt});
        }
    }
    addCells(section, std::move(cells));
    return section;
}

DetailSection battery(const BatteryInfo& b) {
    DetailSection section{popover_texts::batteryHeader, {}};
    std::vector<DetailValue> cells;
    if (b.percent) {
        const std::string charge = formatPercent(*b.percent) + (b.isCharging ? popover_texts::charging : "");
        cells.push_back({popover_texts::charge, charge, std::nullopt});
    }
    if (b.cycleCount) cells.push_back({popover_texts::cycleCount, popover_texts::cycles(*b.cycleCount), std::nullopt});
    addCells(section, std::move(cells));
    if (b.healthPercent) {
        std::string value = formatPercent(*b.healthPercent);
        // The capacities are added to the health text only as a pair, since one is stated relative
        // to the other. The row still appears without them.
        if (b.maxCapacityMAh && b.designCapacityMAh) {
            value += popover_texts::capacityOfDesign(*b.maxCapacityMAh, *b.designCapacityMAh);
        }
        addRow(section, {popover_texts::health, value, healthSeverity(*b.healthPercent)});
    }
    return section;
}

}  // namespace

std::string temperatureText(double celsius, TempUnit unit) {
    // Converted first and rounded last: 36.6 degrees Celsius is 97.88 in Fahrenheit and shows as
    // 98, where rounding to 37 first would give 99.
    return formatWhole(convert(unit, celsius)) + symbol(unit);
}

std::string clusterTitle(const std::string& name) {
    if (name == "Efficiency") return popover_texts::efficiencyCores;
    if (name == "Performance") return popover_texts::performanceCores;
    if (name == "Super") return popover_texts::superCores;
    return name;
}

std::vector<DetailSection> detailSections(const std::optional<MacSnapshot>& snapshot, TempUnit unit) {
    std::vector<DetailSection> sections;
    if (!snapshot) return sections;
    const MacSnapshot& s = *snapshot;
    if (s.temperatures) sections.push_back(temperatures(*s.temperatures, unit));
    if (s.cpuGroups) sections.push_back(cpuGroups(*s.cpuGroups));
    if (s.memoryUsed && s.memoryTotal) sections.push_back(memory(s));
    if (s.fanCount) sections.push_back(fans(s));
    if (s.powerWatts) {
        DetailSection power{popover_texts::powerHeader, {}};
        addRow(power, {popover_texts::systemPower, formatFixed(*s.powerWatts, 1) + " W", std::nullopt});
        sections.push_back(std::move(power));
    }
    if (s.battery) sections.push_back(battery(*s.battery));
    // Both directions must be known; with only one of them the whole section is left out.
    if (s.netDownBytesPerSec && s.netUpBytesPerSec) {
        DetailSection network{popover_texts::networkHeader, {}};
        addCells(network, {{popover_texts::download, formatRate(*s.netDownBytesPerSec), std::nullopt},
                           {popover_texts::upload, formatRate(*s.netUpBytesPerSec), std::nullopt}});
        sections.push_back(std::move(network));
    }
    if (s.diskFree && s.diskTotal) {
        DetailSection disk{popover_texts::diskHeader, {}};
        addRow(disk,
               {popover_texts::diskFree, formatDisk(*s.diskFree) + " / " + formatDisk(*s.diskTotal), std::nullopt});
        sections.push_back(std::move(disk));
    }
    return sections;
}

}  // namespace kelvora
