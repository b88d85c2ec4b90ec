/*
 * Checks the popover's gauges at three levels: the tint chosen for a fraction, the specs derived
 * from a snapshot, and the laid-out row of ring widgets. The spec tests call gaugeSpecs directly,
 * while the row tests render a GaugeRow first and then read tint, text and geometry from its
 * RingView children. Refresh is tested against rings collected earlier, so it must update existing
 * widgets and may only add or remove the GPU's.
 */
#include <gtest/gtest.h>

#include "ui/popover/gauge_row.h"
#include "ui/popover/ring_view.h"
#include "ui/render_probe.h"

namespace kelvora {
namespace {

// Memory and disk are fixed right at the tint limits: 3 of 4 used gives 0.75, so yellow, and 1 of
// 10 free gives (10 - 1) / 10 = 0.9, so red. Tests that pass only CPU and GPU values rely on these
// two.
MacSnapshot snapshotWith(std::optional<double> cpu, std::optional<double> gpu) {
    MacSnapshot s;
    s.cpuUsage = cpu;
    s.gpuUsage = gpu;
    s.memoryUsed = 3;
    s.memoryTotal = 4;
    s.diskFree = 1;
    s.diskTotal = 10;
    return s;
}

// Rendering makes the row lay out its children, so widths and positions are valid only afterwards.
// The list follows the order of the child objects, which need not be the order from left to right.
QList<RingView*> laidOutRings(GaugeRow& row) {
    row.resize(308, row.sizeHint().height());
    testing::renderAt(row, row.size());
    return row.findChildren<RingView*>();
}

TEST(GaugeTint, SwitchesAtThreeQuartersAndNineTenths) {
    const struct {
        std::optional<double> fraction;
        Tint tint;
    } cases[] = {
        {std::nullopt, Tint::green}, {0.0, Tint::green}, {0.7499, Tint::green}, {0.75, Tint::yellow},
        {0.8999, Tint::yellow},      {0.9, Tint::red},   {1.3, Tint::red},
    };
    // A failed case prints its fraction, with -1 standing for no value.
    for (const auto& c : cases) EXPECT_EQ(gaugeTint(c.fraction), c.tint) << c.fraction.value_or(-1);
}

TEST(GaugeSpecs, BeforeTheFirstSnapshotShowFourEmptyGreenGauges) {
    const auto specs = gaugeSpecs(std::nullopt);
    // The loop indexes two arrays of four entries by the number of specs, so a wrong count has to
    // end the test here.
    ASSERT_EQ(specs.size(), 4u);
    const char* titles[] = {"CPU", "GPU", "メモリ", "ディスク"};
    const char* symbols[] = {"cpu", "display", "memorychip", "internaldrive"};
    for (size_t i = 0; i < specs.size(); ++i) {
        EXPECT_EQ(specs[i].title, QString::fromUtf8(titles[i]));
        EXPECT_EQ(specs[i].symbol, symbols[i]);
        EXPECT_FALSE(specs[i].fraction);
        EXPECT_EQ(specs[i].text, "—");
        EXPECT_EQ(specs[i].tint, Tint::green);
    }
}

TEST(GaugeSpecs, TakeTheSnapshotsFractionsAndDropTheGpuWithoutOne) {
    // 0.456 becomes 45.6 percent and is shown rounded, as 46%.
    const auto withGpu = gaugeSpecs(snapshotWith(0.456, 0.9));
    ASSERT_EQ(withGpu.size(), 4u);
    EXPECT_EQ(withGpu[0].text, "46%");
    EXPECT_EQ(withGpu[1].text, "90%");
    EXPECT_EQ(withGpu[1].tint, Tint::red);
    EXPECT_EQ(withGpu[2].fraction, 0.75);
    EXPECT_EQ(withGpu[2].tint, Tint::yellow);
    EXPECT_EQ(withGpu[3].fraction, 0.9);
    EXPECT_EQ(withGpu[3].text, "90%");

    // Without values the CPU gauge stays and shows a dash, but the GPU gauge is dropped, so memory
    // moves up to index 1 and disk to index 2.
    const auto withoutGpu = gaugeSpecs(snapshotWith(std::nullopt, std::nullopt));
    ASSERT_EQ(withoutGpu.size(), 3u);
    EXPECT_EQ(withoutGpu[0].text, "—");
    EXPECT_EQ(withoutGpu[1].title, "メモリ");
    EXPECT_EQ(withoutGpu[2].title, "ディスク");
}

TEST(GaugeRow, FourGaugesGet74PointsAndThreeGet100) {
    const struct {
        std::optional<MacSnapshot> snapshot;
        int count;
        int width;
    } cases[] = {
        {std::nullopt, 4, 74},
        {snapshotWith(0.5, 0.5), 4, 74},
        {snapshotWith(0.5, std::nullopt), 3, 100},
    };
    for (const auto& c : cases) {
        GaugeRow row(c.snapshot, {}, Theme::light());
        const auto rings = laidOutRings(row);
        ASSERT_EQ(static_cast<int>(rings.size()), c.count);
        // The expected left edge starts at 0 and grows by one width and one gap for each ring.
        // With a gap of 4, four rings take 4 × 74 + 3 × 4 = 308 points, and three take 3 × 100 + 2
        // × 4 = 308.
        int x = 0;
        for (RingView* ring : rings) {
            EXPECT_EQ(ring->width(), c.width);
            EXPECT_EQ(ring->x(), x);
            x += c.width + GaugeRow::spacing;
        }
    }
}

TEST(GaugeRow, TintsEachArcWithItsLevelColour) {
    const Theme theme = Theme::light();
    GaugeRow row(snapshotWith(0.75, 0.7499), {}, theme);
    const auto rings = laidOutRings(row);
    ASSERT_EQ(rings.size(), 4u);
    EXPECT_EQ(rings[0]->tint(), theme.yellow);
    EXPECT_EQ(rings[1]->tint(), theme.green);
    EXPECT_EQ(rings[2]->tint(), theme.yellow);
    EXPECT_EQ(rings[3]->tint(), theme.red);
}

// CPU and GPU temperature, memory pressure and disk free colour their gauges;
// a gauge already red for its own figure stays red.
TEST(GaugeRow, AnActiveAlertDrawsItsGaugeInTheWarningColour) {
    const auto snapshot = snapshotWith(0.1, 0.1);
    // Without alerts, CPU and GPU are green at 0.1, memory is yellow at 0.75 and disk is red at
    // 0.9, so the loop below meets each tint.
    const auto calm = gaugeSpecs(snapshot);
    ASSERT_EQ(calm.size(), 4u);
    const TimePoint now{};
    const std::vector<Alert> all{{AlertRule::cpuTemperature, 97, 90, now},
                                 {AlertRule::gpuTemperature, 95, 90, now},
                                 {AlertRule::memoryPressure, 1, 0, now},
                                 {AlertRule::diskFree, 5, 10, now}};
    const auto alerted = gaugeSpecs(snapshot, all);
    for (size_t i = 0; i < calm.size(); ++i) {
        EXPECT_EQ(alerted[i].tint, calm[i].tint == Tint::green ? Tint::yellow : calm[i].tint) << i;
        EXPECT_FALSE(calm[i].warning);
        EXPECT_TRUE(alerted[i].warning);
    }
    EXPECT_EQ(alerted[0].tint, Tint::yellow);
    const auto onlyGPU = gaugeSpecs(snapshot, {{AlertRule::gpuTemperature, 95, 90, now}});
    EXPECT_EQ(onlyGPU[0].tint, Tint::green);
    EXPECT_EQ(onlyGPU[1].tint, Tint::yellow);

    const Theme theme = Theme::light();
    GaugeRow row(snapshot, {}, theme);
    // The alert arrives and goes through refresh on the same row, so both the tint and the warning
    // mark have to be undone when the list is empty again.
    row.refresh(snapshot, {all[0]});
    EXPECT_EQ(laidOutRings(row)[0]->tint(), theme.yellow);
    EXPECT_TRUE(laidOutRings(row)[0]->warning());
    row.refresh(snapshot, {});
    EXPECT_EQ(laidOutRings(row)[0]->tint(), theme.green);
    EXPECT_FALSE(laidOutRings(row)[0]->warning());
}

TEST(GaugeRow, ANewSnapshotChangesTheGaugesInPlaceAndTheGPUsComesAndGoes) {
    const Theme theme = Theme::light();
    GaugeRow row(std::nullopt, {}, theme);
    // These pointers serve as identities later. The GPU's, before[1], is not used again because
    // its ring leaves the row at the next refresh.
    const auto before = laidOutRings(row);
    ASSERT_EQ(before.size(), 4u);
    row.refresh(snapshotWith(0.5, std::nullopt), {});
    auto rings = laidOutRings(row);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[0], before[0]);
    EXPECT_EQ(rings[0]->text(), "50%");
    EXPECT_EQ(rings[1], before[2]);
    EXPECT_EQ(rings[1]->title(), "メモリ");
    EXPECT_EQ(rings[0]->width(), 100);
    row.refresh(snapshotWith(0.95, 0.2), {});
    rings = laidOutRings(row);
    ASSERT_EQ(rings.size(), 4u);
    // The GPU's ring is added again after the others, so it can come last among the children
    // although it stands second in the row.
    std::sort(rings.begin(), rings.end(), [](RingView* a, RingView* b) { return a->x() < b->x(); });  // row order
    EXPECT_EQ(rings[0], before[0]);
    EXPECT_EQ(rings[0]->tint(), theme.red);
    EXPECT_EQ(rings[1]->title(), "GPU");
    EXPECT_EQ(rings[1]->text(), "20%");
    EXPECT_EQ(rings[1]->width(), 74);
}

}  // namespace
}  // namespace kelvora
