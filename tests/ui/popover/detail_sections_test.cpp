/*
 * Pins down how a snapshot becomes the text of the popover: which sections appear, in what order,
 * and how their figures are worded, rounded and graded. Tests fill in a few optional fields, run
 * detailSections and compare the resulting lines as whole values, so a changed label, unit or
 * severity shows up as a mismatch. A field that is present opens its section even when it is zero
 * or empty, while the lines inside depend on the finer values. No widgets are involved.
 */
#include <gtest/gtest.h>

#include "ui/popover/detail_sections.h"

namespace kelvora {
namespace {

using Kind = DetailLine::Kind;
// These memory pressure levels also serve as the severity of temperatures, core usage and battery
// health.
constexpr auto warning = MemoryPressure::warning;
constexpr auto critical = MemoryPressure::critical;
constexpr auto normal = MemoryPressure::normal;

MacSnapshot dated() { return MacSnapshot{}; }

// The one section with this header, failing the test when it is missing.
DetailSection section(const MacSnapshot& s, const std::string& header, TempUnit unit = TempUnit::celsius) {
    // The match is returned as a copy, because the list lives only as long as the loop. A missing
    // header is recorded as a failure without stopping the test, so a check that expects no lines
    // cannot pass on the empty section returned below.
    for (const DetailSection& found : detailSections(s, unit)) {
        if (found.header == header) return found;
    }
    ADD_FAILURE() << "no section " << header;
    return {};
}

// Takes an optional so that a test can also pass no snapshot at all.
std::vector<std::string> headers(const std::optional<MacSnapshot>& s) {
    std::vector<std::string> out;
    for (const auto& found : detailSections(s, TempUnit::celsius)) out.push_back(found.header);
    return out;
}

TEST(DetailSections, ShowOnlyWhatTheSnapshotHasInTheirOrder) {
    EXPECT_TRUE(headers(std::nullopt).empty());
    EXPECT_TRUE(headers(dated()).empty());

    MacSnapshot s;
    s.diskFree = 1;
    s.diskTotal = 2;
    // Zero rates, a zero fan count, an empty core list and a default battery still count as
    // present and get their headers.
    s.netDownBytesPerSec = 0;
    s.netUpBytesPerSec = 0;
    s.battery = BatteryInfo{};
    s.powerWatts = 1;
    s.fanCount = 0;
    s.memoryUsed = 1;
    s.memoryTotal = 2;
    s.cpuGroups = std::vector<CPUCoreGroup>{};
    s.temperatures = TemperatureSummary{};
    EXPECT_EQ(headers(s), (std::vector<std::string>{"温度", "CPUコア", "メモリ", "ファン", "電力", "バッテリー", "通信",
                                                    "ディスク"}));

    MacSnapshot halves;
    halves.memoryUsed = 1;           // without memoryTotal
    halves.netDownBytesPerSec = 10;  // without the upload rate
    halves.diskTotal = 10;           // without diskFree
    // Used and total, download and upload, free and total: a section built on a pair needs both
    // halves.
    EXPECT_TRUE(headers(halves).empty());
}

TEST(DetailSections, TemperatureRowInBothUnitsWithTheDotFromTheMaximum) {
    MacSnapshot s;
    s.temperatures = TemperatureSummary{};
    s.temperatures->cpuAverage = 52.4;
    s.temperatures->cpuMax = 80.0;
    // 52.4 is shown as 52 and would be normal by itself; the warning comes from the maximum of 80.
    const DetailLine celsius{Kind::row, {{"CPU", "52°C（最高 80°C）", warning}}};
    // 52.4 °C is 126.32 °F, shown as 126, and 80 °C is 176 °F. The severity is the same in both
    // units because it is judged in Celsius.
    const DetailLine fahrenheit{Kind::row, {{"CPU", "126°F（最高 176°F）", warning}}};
    EXPECT_EQ(section(s, "温度").lines, (std::vector<DetailLine>{celsius}));
    EXPECT_EQ(section(s, "温度", TempUnit::fahrenheit).lines, (std::vector<DetailLine>{fahrenheit}));

    // Without a maximum the average takes its place, both in the text and for the severity: 95 is
    // critical.
    s.temperatures->cpuMax.reset();
    s.temperatures->cpuAverage = 95;
    const DetailLine averageOnly{Kind::row, {{"CPU", "95°C（最高 95°C）", critical}}};
    EXPECT_EQ(section(s, "温度").lines, (std::vector<DetailLine>{averageOnly}));
}

TEST(DetailSections, TemperatureCellsInOrderAndOtherNeverShown) {
    MacSnapshot s;
    s.temperatures = TemperatureSummary{};
    s.temperatures->other = 99;
    EXPECT_TRUE(section(s, "温度").lines.empty());

    // 79.9 is shown as 80°C yet stays normal, while the GPU's exact 80 is a warning: rounding
    // touches the text alone. 30.5 rounds up to 31.
    s.temperatures->ssd = 79.9;
    s.temperatures->gpu = 80;
    s.temperatures->battery = 30.5;
    const DetailLine cells{Kind::cells,
                           {{"GPU", "80°C", warning}, {"バッテリー", "31°C", normal}, {"SSD", "80°C", normal}}};
    EXPECT_EQ(section(s, "温度").lines, (std::vector<DetailLine>{cells}));
}

TEST(DetailSections, ClusterCellsWithTheirTitlesAndLevels) {
    MacSnapshot s;
    // The groups keep their given order, and a name without a translation, such as Gold, is shown
    // as it is. 0.7499 reads 75% but lies below the 0.75 limit, so it is normal.
    s.cpuGroups = std::vector<CPUCoreGroup>{
        {"Performance", 4, 0.9}, {"Efficiency", 6, 0.75}, {"Super", 2, 0.7499}, {"Gold", 1, 0.1}};
    const DetailLine cells{Kind::cells,
                           {{"高性能コア（4）", "90%", critical},
                            {"高効率コア（6）", "75%", warning},
                            {"スーパーコア（2）", "75%", normal},
                            {"Gold（1）", "10%", normal}}};
    EXPECT_EQ(section(s, "CPUコア").lines, (std::vector<DetailLine>{cells}));
    // The lookup is case-sensitive: the lower-case name finds no translation and comes back
    // unchanged.
    EXPECT_EQ(clusterTitle("performance"), "performance");

    s.cpuGroups->clear();
    EXPECT_TRUE(section(s, "CPUコア").lines.empty());
}

TEST(DetailSections, MemoryRowAndPressureCell) {
    MacSnapshot s;
    // Memory is counted in powers of two: 8 × 2^30 bytes read 8.0GB. With neither pressure nor
    // swap there is no second line.
    s.memoryUsed = 8'589'934'592;
    s.memoryTotal = 17'179'869'184;
    EXPECT_EQ(section(s, "メモリ").lines,
              (std::vector<DetailLine>{{Kind::row, {{"使用中", "8.0GB / 16.0GB", std::nullopt}}}}));

    // 500 × 2^20 bytes are less than 1GB, so they are shown in whole MB.
    s.memoryUsed = 524'288'000;
    s.memoryPressure = critical;
    s.swapUsed = 1ull << 30;
    const std::vector<DetailLine> lines{
        {Kind::row, {{"使用中", "500MB / 16.0GB", std::nullopt}}},
        {Kind::cells, {{"負荷", "危険", critical}, {"スワップ", "1.0GB", std::nullopt}}},
    };
    EXPECT_EQ(section(s, "メモリ").lines, lines);

    for (auto [pressure, text] : {std::pair{normal, "正常"}, std::pair{warning, "注意"}}) {
        s.memoryPressure = pressure;
        EXPECT_EQ(section(s, "メモリ").lines[1].values[0], (DetailValue{"負荷", text, pressure}));
    }
}

TEST(DetailSections, FansFollowTheListNotTheCount) {
    MacSnapshot s;
    // A count of zero gives the note; a count of 2 without a list gives the header alone.
    s.fanCount = 0;
    EXPECT_EQ(section(s, "ファン").lines,
              (std::vector<DetailLine>{{Kind::note, {{"", "ファンはありません", std::nullopt}}}}));

    s.fanCount = 2;
    EXPECT_TRUE(section(s, "ファン").lines.empty());
    // One reading against a count of 2 makes one cell. 1234.5 rounds up to 1235.
    s.fans = std::vector<FanReading>{{1234.5, 6000}};
    EXPECT_EQ(section(s, "ファン").lines,
              (std::vector<DetailLine>{{Kind::cells, {{"ファン1", "1235 rpm", std::nullopt}}}}));
    // A reading that rounds to zero keeps its cell, and the second field may be absent.
    s.fans->push_back({0.4, std::nullopt});
    EXPECT_EQ(section(s, "ファン").lines[0].values[1], (DetailValue{"ファン2", "0 rpm", std::nullopt}));
}

TEST(DetailSections, PowerNetworkAndDisk) {
    MacSnapshot s;
    // An exact half at one decimal goes to the even digit here, 6.25 to 6.2, unlike the whole
    // numbers above, where 1234.5 became 1235.
    s.powerWatts = 6.25;
    s.netDownBytesPerSec = 0;
    // The unit is chosen before rounding: 999.5 is below 1000, so it stays in B/s and reads 1000.
    // The disk's 999.6GB likewise reads 1000GB, not 1.00TB.
    s.netUpBytesPerSec = 999.5;
    s.diskFree = 999'600'000'000;
    s.diskTotal = 2'000'000'000'000;
    EXPECT_EQ(section(s, "電力").lines,
              (std::vector<DetailLine>{{Kind::row, {{"システム全体", "6.2 W", std::nullopt}}}}));
    EXPECT_EQ(
        section(s, "通信").lines,
        (std::vector<DetailLine>{
            {Kind::cells, {{"ダウンロード", "0 B/s", std::nullopt}, {"アップロード", "1000 B/s", std::nullopt}}}}));
    EXPECT_EQ(section(s, "ディスク").lines,
              (std::vector<DetailLine>{{Kind::row, {{"空き", "1000GB / 2.00TB", std::nullopt}}}}));

    // Exactly 1000 moves on to KB/s, without decimals; MB/s has one.
    s.netDownBytesPerSec = 1000;
    s.netUpBytesPerSec = 1'500'000;
    const auto cells = section(s, "通信").lines[0].values;
    EXPECT_EQ(cells[0].value, "1 KB/s");
    EXPECT_EQ(cells[1].value, "1.5 MB/s");
}

TEST(DetailSections, BatteryChargeCyclesAndHealth) {
    MacSnapshot s;
    s.battery = BatteryInfo{};
    EXPECT_TRUE(section(s, "バッテリー").lines.empty());

    // Charge and health are fractions of one: 0.5 reads 50%, and a health of 0.79 is just under
    // the 0.8 limit, hence the warning.
    s.battery->percent = 0.5;
    s.battery->isCharging = true;
    s.battery->onACPower = true;
    s.battery->cycleCount = 312;
    s.battery->healthPercent = 0.79;
    s.battery->maxCapacityMAh = 395;
    s.battery->designCapacityMAh = 500;
    const std::vector<DetailLine> lines{
        {Kind::cells, {{"残量", "50%（充電中）", std::nullopt}, {"充放電回数", "312回", std::nullopt}}},
        {Kind::row, {{"劣化の状態", "79%（395 / 500 mAh）", warning}}},
    };
    EXPECT_EQ(section(s, "バッテリー").lines, lines);

    // Still on AC power, but the charging note follows isCharging. A health of exactly 0.8 is
    // normal, and without the design capacity the whole mAh part is dropped.
    s.battery->isCharging = false;
    s.battery->healthPercent = 0.8;
    s.battery->designCapacityMAh.reset();
    const std::vector<DetailLine> healthy{
        {Kind::cells, {{"残量", "50%", std::nullopt}, {"充放電回数", "312回", std::nullopt}}},
        {Kind::row, {{"劣化の状態", "80%", normal}}},
    };
    EXPECT_EQ(section(s, "バッテリー").lines, healthy);
}

TEST(Severity, ThresholdsApplyToTheRawValues) {
    // NaN meets no threshold and must come out normal, also for health, where it is the low values
    // that warn.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(temperatureSeverity(79.99), normal);
    EXPECT_EQ(temperatureSeverity(80), warning);
    EXPECT_EQ(temperatureSeverity(95), critical);
    EXPECT_EQ(temperatureSeverity(nan), normal);
    EXPECT_EQ(usageSeverity(nan), normal);
    // Health stops at warning, even at zero.
    EXPECT_EQ(healthSeverity(0.0), warning);
    EXPECT_EQ(healthSeverity(nan), normal);
    EXPECT_FALSE(drawsDot(normal));
    EXPECT_FALSE(drawsDot(std::nullopt));
    EXPECT_TRUE(drawsDot(warning));
}

}  // namespace
}  // namespace kelvora
