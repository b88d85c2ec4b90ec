/*
 * Turns one snapshot of readings into titled sections of display text, each value paired with an
 * optional severity. detailSections walks the snapshot in display order and calls a builder only
 * once the readings that section depends on are known to be present, which is why some builders
 * dereference optionals without testing them. The builders decide on the finer optional values
 * themselves and append lines through addRow and addCells. Nothing is kept between calls, so the
 * result depends on the snapshot and the unit alone.
 */
#include "ui/detail_sections.h"

#include "store/value_format.h"

namespace kelvora {

namespace {

using Kind = DetailLine::Kind;

// The switch has no default, so a compiler can warn when a new pressure level is left out; normal
// leaves through the return below it.
std::string pressureText(MemoryPressure pressure) {
    switch (pressure) {
        case MemoryPressure::warning: return "注意";
        case MemoryPressure::critical: return "危険";
        case MemoryPressure::normal: break;
    }
    return "正常";
}

// Adds a cell row when it has cells; an empty one takes no room.
void addCells(DetailSection& section, std::vector<DetailValue> cells) {
    if (!cells.empty()) section.lines.push_back({Kind::cells, std::move(cells)});
}

void addRow(DetailSection& section, DetailValue value) { section.lines.push_back({Kind::row, {std::move(value)}}); }

// The severity follows the hottest reading, not the average that leads the text: with an average
// of 60 and a maximum of 95, the row is rated on 95. Without a maximum the average stands in for
// it, so 60 appears twice and is rated.
DetailSection temperatures(const TemperatureSummary& t, TempUnit unit) {
    DetailSection section{"温度", {}};
    if (t.cpuAverage) {
        const double hottest = t.cpuMax.value_or(*t.cpuAverage);
        addRow(section, {"CPU",
                         temperatureText(*t.cpuAverage, unit) + "（最高 " + temperatureText(hottest, unit) + "）",
                         temperatureSeverity(hottest)});
    }
    std::vector<DetailValue> cells;
    // An absent sensor adds no cell, so the others close up. The severity is taken from the
    // Celsius value, so switching the display unit changes the text but not the rating.
    auto cell = [&](const char* label, const std::optional<double>& celsius) {
        if (celsius) cells.push_back({label, temperatureText(*celsius, unit), temperatureSeverity(*celsius)});
    };
    cell("GPU", t.gpu);
    cell("バッテリー", t.battery);
    cell("SSD", t.ssd);
    addCells(section, std::move(cells));
    return section;
}

DetailSection cpuGroups(const std::vector<CPUCoreGroup>& groups) {
    DetailSection section{"CPUコア", {}};
    std::vector<DetailValue> cells;
    for (const CPUCoreGroup& group : groups) {
        cells.push_back({clusterTitle(group.name) + "（" + std::to_string(group.count) + "）",
                         formatPercent(group.usage), usageSeverity(group.usage)});
    }
    addCells(section, std::move(cells));
    return section;
}

// Needs memoryUsed and memoryTotal to be set; detailSections checks both first. Pressure and swap
// are optional and share a cell row.
DetailSection memory(const MacSnapshot& s) {
    DetailSection section{"メモリ", {}};
    addRow(section, {"使用中", formatMemory(*s.memoryUsed) + " / " + formatMemory(*s.memoryTotal), std::nullopt});
    std::vector<DetailValue> cells;
    if (s.memoryPressure) cells.push_back({"負荷", pressureText(*s.memoryPressure), s.memoryPressure});
    if (s.swapUsed) cells.push_back({"スワップ", formatMemory(*s.swapUsed), std::nullopt});
    addCells(section, std::move(cells));
    return section;
}

// Needs fanCount to be set. A count of 0 gives a note instead of cells; otherwise the cells come
// from the list of fans, numbered from 1 by position, so index 0 is labelled ファン1.
DetailSection fans(const MacSnapshot& s) {
    DetailSection section{"ファン", {}};
    if (*s.fanCount == 0) {
        section.lines.push_back({Kind::note, {{"", "ファンはありません", std::nullopt}}});
        return section;
    }
    std::vector<DetailValue> cells;
    if (s.fans) {
        for (size_t i = 0; i < s.fans->size(); ++i) {
            cells.push_back({"ファン" + std::to_string(i + 1), formatWhole((*s.fans)[i].rpm) + " rpm", std::nullopt});
        }
    }
    addCells(section, std::move(cells));
    return section;
}

DetailSection battery(const BatteryInfo& b) {
    DetailSection section{"バッテリー", {}};
    std::vector<DetailValue> cells;
    if (b.percent) cells.push_back({"残量", formatPercent(*b.percent) + (b.isCharging ? "（充電中）" : ""), std::nullopt});
    if (b.cycleCount) cells.push_back({"充放電回数", std::to_string(*b.cycleCount) + "回", std::nullopt});
    addCells(section, std::move(cells));
    // The capacities only explain the health percentage: they are added in brackets when both are
    // known, and without a percentage neither is shown.
    if (b.healthPercent) {
        std::string value = formatPercent(*b.healthPercent);
        if (b.maxCapacityMAh && b.designCapacityMAh) {
            value += "（" + std::to_string(*b.maxCapacityMAh) + " / " + std::to_string(*b.designCapacityMAh) + " mAh）";
        }
        addRow(section, {"劣化の状態", value, healthSeverity(*b.healthPercent)});
    }
    return section;
}

}  // namespace

std::string temperatureText(double celsius, TempUnit unit) {
    return formatWhole(convert(unit, celsius)) + symbol(unit);
}

// A name outside these three is returned unchanged, so a new kind of cluster still gets a title.
std::string clusterTitle(const std::string& name) {
    if (name == "Efficiency") return "高効率コア";
    if (name == "Performance") return "高性能コア";
    if (name == "Super") return "スーパーコア";
    return name;
}

std::vector<DetailSection> detailSections(const std::optional<MacSnapshot>& snapshot, TempUnit unit) {
    std::vector<DetailSection> sections;
    if (!snapshot) return sections;
    const MacSnapshot& s = *snapshot;
    if (s.temperatures) sections.push_back(temperatures(*s.temperatures, unit));
    if (s.cpuGroups) sections.push_back(cpuGroups(*s.cpuGroups));
    // A used amount means little without its total, so the section needs both; the disk section
    // below follows the same rule.
    if (s.memoryUsed && s.memoryTotal) sections.push_back(memory(s));
    if (s.fanCount) sections.push_back(fans(s));
    if (s.powerWatts) {
        DetailSection power{"電力", {}};
        addRow(power, {"システム全体", formatFixed(*s.powerWatts, 1) + " W", std::nullopt});
        sections.push_back(std::move(power));
    }
    if (s.battery) sections.push_back(battery(*s.battery));
    if (s.netDownBytesPerSec && s.netUpBytesPerSec) {
        DetailSection network{"通信", {}};
        addCells(network, {{"ダウンロード", formatRate(*s.netDownBytesPerSec), std::nullopt},
                           {"アップロード", formatRate(*s.netUpBytesPerSec), std::nullopt}});
        sections.push_back(std::move(network));
    }
    if (s.diskFree && s.diskTotal) {
        DetailSection disk{"ディスク", {}};
        addRow(disk, {"空き", formatDisk(*s.diskFree) + " / " + formatDisk(*s.diskTotal), std::nullopt});
        sections.push_back(std::move(disk));
    }
    return sections;
}

}  // namespace kelvora
