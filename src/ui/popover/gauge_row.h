#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "model/mac_snapshot.h"
#include "store/alert_monitor.h"
#include "ui/theme.h"

class QHBoxLayout;

namespace kelvora {

class RingView;

// Absent → green; 0.9 or more → red; 0.75 or more → yellow; else green.
Tint gaugeTint(std::optional<double> fraction);

// What one gauge of the row shows.
struct GaugeSpec {
    QString title;
    QString symbol;
    std::optional<double> fraction;
    QString text;  // the percentage, or "—" without a value
    Tint tint = Tint::green;
    bool warning = false;  // its figure has an active alert
};

// CPU, GPU (before the first snapshot, or when it has gpuUsage), memory, disk.
// A gauge whose figure has an active alert (CPU and GPU temperature, memory
// pressure, disk free) is a warning: its arc at least yellow, the warning
// colour, and its value in that colour.
std::vector<GaugeSpec> gaugeSpecs(const std::optional<MacSnapshot>& snapshot, const std::vector<Alert>& alerts = {});

// The popover's row of gauges, each taking an equal share of the width with
// 4 points between them.
class GaugeRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 4;

    GaugeRow(const std::optional<MacSnapshot>& snapshot, const std::vector<Alert>& alerts, const Theme& theme,
             QWidget* parent = nullptr);

    // Shows another snapshot with the same gauges, adding or removing the GPU's.
    void refresh(const std::optional<MacSnapshot>& snapshot, const std::vector<Alert>& alerts);

private:
    Theme theme_;
    QHBoxLayout* row_;
    std::vector<RingView*> rings_;  // in row order
};

}  // namespace kelvora
