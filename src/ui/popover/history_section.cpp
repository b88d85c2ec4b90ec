#include "ui/popover/history_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/popover/popover_texts.h"
#include "ui/text_style.h"

namespace kelvora {

std::vector<ChartPoint> cpuChartPoints(const std::vector<HistoryPoint>& history) {
    std::vector<ChartPoint> points;
    points.reserve(history.size());
    for (const HistoryPoint& p : history) points.push_back({p.date, p.cpu * 100});
    return points;
}

std::vector<ChartPoint> temperatureChartPoints(const std::vector<HistoryPoint>& history, TempUnit unit) {
    std::vector<ChartPoint> points;
    for (const HistoryPoint& p : history) {
        if (p.temp) points.push_back({p.date, convert(unit, *p.temp)});
    }
    return points;
}

namespace {

QLayout* chartColumn(const QString& label, HistoryChart* chart, const Theme& theme) {
    auto* column = new QVBoxLayout;
    column->setSpacing(HistorySection::labelSpacing);
    column->addWidget(styledLabel(label, TextStyle::caption2, theme.secondary));
    // Opaque, so a new point repaints the chart alone and not the panel behind it.
    chart->setAutoFillBackground(true);
    column->addWidget(chart);
    return column;
}

}  // namespace

HistorySection::HistorySection(const std::vector<HistoryPoint>& history, TempUnit unit, const Theme& theme,
                               QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    stack->addWidget(styledLabel(popover_texts::historyTitle, TextStyle::caption, theme.secondary));

    cpu_ = new HistoryChart({}, {0, 100}, theme.green);
    temperature_ = new HistoryChart({}, {}, theme.green);
    auto* charts = new QHBoxLayout;
    charts->setSpacing(chartSpacing);
    charts->addLayout(chartColumn(popover_texts::cpuChart, cpu_, theme), 1);
    charts->addLayout(chartColumn(popover_texts::cpuTemperatureChart, temperature_, theme), 1);
    stack->addLayout(charts);
    refresh(history, unit);
}

void HistorySection::refresh(const std::vector<HistoryPoint>& history, TempUnit unit) {
    std::vector<ChartPoint> temps = temperatureChartPoints(history, unit);
    std::vector<double> values;
    values.reserve(temps.size());
    for (const ChartPoint& p : temps) values.push_back(p.value);
    cpu_->setSeries(cpuChartPoints(history), {0, 100});
    temperature_->setSeries(std::move(temps), chartDomain(values));
}

}  // namespace kelvora
