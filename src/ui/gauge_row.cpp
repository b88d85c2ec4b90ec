/*
 * Describes the gauges as plain specs first and then turns each spec into a ring in one horizontal
 * row. Keeping gaugeSpecs apart from GaugeRow leaves the choice of gauges, texts and tints free of
 * widgets.
 */
#include "ui/gauge_row.h"

#include <QHBoxLayout>

#include "store/store_texts.h"
#include "store/value_format.h"
#include "ui/popover_texts.h"
#include "ui/ring_view.h"

namespace kelvora {

// The limits are inclusive and tested from the top down: 0.9 is red, 0.82 fails the first test and
// is yellow, 0.74 is green. A missing value counts as green.
Tint gaugeTint(std::optional<double> fraction) {
    if (!fraction) return Tint::green;
    if (*fraction >= 0.9) return Tint::red;
    if (*fraction >= 0.75) return Tint::yellow;
    return Tint::green;
}

namespace {

GaugeSpec gauge(const char* title, const char* symbol, std::optional<double> fraction) {
    const QString text = QString::fromStdString(fraction ? formatPercent(*fraction) : store_texts::missingValue);
    return {QString::fromUtf8(title), QString::fromUtf8(symbol), fraction, text, gaugeTint(fraction)};
}

}  // namespace

// Without a snapshot all four gauges appear with the missing-value text. Once there is one, the
// GPU gauge is left out if it has no GPU usage, while the other three keep their places even
// without a value.
std::vector<GaugeSpec> gaugeSpecs(const std::optional<MacSnapshot>& snapshot) {
    std::vector<GaugeSpec> specs;
    using namespace popover_texts;
    specs.push_back(gauge(cpuGauge, "cpu", snapshot ? snapshot->cpuUsage : std::nullopt));
    if (!snapshot || snapshot->gpuUsage)
        specs.push_back(gauge(gpuGauge, "display", snapshot ? snapshot->gpuUsage : std::nullopt));
    specs.push_back(gauge(memoryGauge, "memorychip", snapshot ? snapshot->memoryFraction() : std::nullopt));
    specs.push_back(gauge(diskGauge, "internaldrive", snapshot ? snapshot->diskUsedFraction() : std::nullopt));
    return specs;
}

GaugeRow::GaugeRow(const std::optional<MacSnapshot>& snapshot, const Theme& theme, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (const GaugeSpec& spec : gaugeSpecs(snapshot)) {
        auto* ring = new RingView(spec.title, spec.symbol, spec.fraction, spec.text, theme.color(spec.tint), theme);
        // Equal stretch and a small minimum give every gauge the same share.
        ring->setMinimumWidth(1);
        row->addWidget(ring, 1, Qt::AlignTop);
    }
}

}  // namespace kelvora
