/*
 * Turns a snapshot and the active alerts into a list of gauge descriptions and keeps a row of ring
 * widgets in step with it. gaugeSpecs decides which gauges there are and in what order;
 * GaugeRow::refresh walks that list beside rings_, changing a ring whose symbol matches and making
 * a new one where it does not. The constructor fills the row through the same refresh. The specs,
 * rings_ and the layout share one order, which the insertions depend on.
 */
#include "ui/popover/gauge_row.h"

#include <algorithm>

#include <QHBoxLayout>

#include "store/store_texts.h"
#include "store/value_format.h"
#include "ui/popover/popover_texts.h"
#include "ui/popover/ring_view.h"

namespace kelvora {

Tint gaugeTint(std::optional<double> fraction) {
    if (!fraction) return Tint::green;
    if (*fraction >= 0.9) return Tint::red;
    if (*fraction >= 0.75) return Tint::yellow;
    return Tint::green;
}

namespace {

GaugeSpec gauge(const char* title, const char* symbol, std::optional<double> fraction, bool alerted) {
    const QString text = QString::fromStdString(fraction ? formatPercent(*fraction) : store_texts::missingValue);
    Tint tint = gaugeTint(fraction);
    // An alert only lifts green to yellow and never lowers red: a CPU at 0.30 with a temperature
    // alert turns yellow, one at 0.95 stays red.
    if (alerted && tint == Tint::green) tint = Tint::yellow;
    return {QString::fromUtf8(title), QString::fromUtf8(symbol), fraction, text, tint, alerted};
}

}  // namespace

std::vector<GaugeSpec> gaugeSpecs(const std::optional<MacSnapshot>& snapshot, const std::vector<Alert>& alerts) {
    const auto alerted = [&alerts](AlertRule rule) {
        return std::any_of(alerts.begin(), alerts.end(), [rule](const Alert& alert) { return alert.rule == rule; });
    };
    std::vector<GaugeSpec> specs;
    using namespace popover_texts;
    specs.push_back(
        gauge(cpuGauge, "cpu", snapshot ? snapshot->cpuUsage : std::nullopt, alerted(AlertRule::cpuTemperature)));
    // Without a snapshot the GPU keeps its place with no value; a snapshot that lacks gpuUsage
    // drops it, leaving three specs.
    if (!snapshot || snapshot->gpuUsage)
        specs.push_back(gauge(gpuGauge, "display", snapshot ? snapshot->gpuUsage : std::nullopt,
                              alerted(AlertRule::gpuTemperature)));
    specs.push_back(gauge(memoryGauge, "memorychip", snapshot ? snapshot->memoryFraction() : std::nullopt,
                          alerted(AlertRule::memoryPressure)));
    specs.push_back(gauge(diskGauge, "internaldrive", snapshot ? snapshot->diskUsedFraction() : std::nullopt,
                          alerted(AlertRule::diskFree)));
    return specs;
}

GaugeRow::GaugeRow(const std::optional<MacSnapshot>& snapshot, const std::vector<Alert>& alerts, const Theme& theme,
                   QWidget* parent)
    : QWidget(parent), theme_(theme), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(spacing);
    refresh(snapshot, alerts);
}

void GaugeRow::refresh(const std::optional<MacSnapshot>& snapshot, const std::vector<Alert>& alerts) {
    const std::vector<GaugeSpec> specs = gaugeSpecs(snapshot, alerts);
    // The GPU gauge comes and goes; the others stay and change in place.
    const bool gpuShown = specs.size() == 4;
    // The GPU ring, second in the row, must go before the loop: left there, it would face the
    // memory spec at index 1, fail the symbol test, and a second memory ring would be made.
    if (!gpuShown && rings_.size() == 4) {
        delete rings_[1];
        rings_.erase(rings_.begin() + 1);
    }
    for (size_t i = 0; i < specs.size(); ++i) {
        const GaugeSpec& spec = specs[i];
        // When the GPU returns, its spec at index 1 meets the memory ring, so a ring is inserted
        // there; memory moves to index 2 and matches on the next pass.
        if (i < rings_.size() && rings_[i]->symbol() == spec.symbol) {
            rings_[i]->setValue(spec.fraction, spec.text, theme_.color(spec.tint), spec.warning);
            continue;
        }
        auto* ring = new RingView(spec.title, spec.symbol, spec.fraction, spec.text, theme_.color(spec.tint),
                                  spec.warning, theme_);
        // Equal stretch and a small minimum give every gauge the same share.
        ring->setMinimumWidth(1);
        // Opaque, so a new value repaints the gauge alone and not the panel behind it.
        ring->setAutoFillBackground(true);
        // The layout holds nothing but rings, so the spec's index is also the layout's. Inserting
        // makes this widget the ring's parent and owner.
        row_->insertWidget(static_cast<int>(i), ring, 1, Qt::AlignTop);
        ring->show();  // at once: a layout would show it only later
        rings_.insert(rings_.begin() + static_cast<std::ptrdiff_t>(i), ring);
    }
}

}  // namespace kelvora
