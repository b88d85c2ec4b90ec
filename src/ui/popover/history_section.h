#pragma once

#include <vector>

#include <QWidget>

#include "store/history_point.h"
#include "store/temp_unit.h"
#include "ui/popover/history_chart.h"
#include "ui/theme.h"

namespace kelvora {

// The CPU chart's points: every entry's usage in percent.
std::vector<ChartPoint> cpuChartPoints(const std::vector<HistoryPoint>& history);
// The temperature chart's points: the entries that have one, in the display unit.
std::vector<ChartPoint> temperatureChartPoints(const std::vector<HistoryPoint>& history, TempUnit unit);

// "直近10分" over two charts side by side: CPU usage on 0..100 and CPU
// temperature on the range chartDomain gives its values.
class HistorySection : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 8;
    static constexpr int chartSpacing = 10;
    static constexpr int labelSpacing = 2;

    HistorySection(const std::vector<HistoryPoint>& history, TempUnit unit, const Theme& theme,
                   QWidget* parent = nullptr);

    // Shows another history in the same charts.
    void refresh(const std::vector<HistoryPoint>& history, TempUnit unit);

private:
    HistoryChart* cpu_;
    HistoryChart* temperature_;
};

}  // namespace kelvora
