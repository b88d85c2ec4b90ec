#pragma once

#include <optional>
#include <span>
#include <vector>

#include <QColor>
#include <QImage>
#include <QWidget>

#include "model/time_point.h"
#include "ui/popover/chart_domain.h"

namespace kelvora {

struct ChartPoint {
    TimePoint date;
    double value = 0;
};

// The stretch of time a chart's width covers.
struct ChartWindow {
    TimePoint start;
    TimePoint end;

    bool operator==(const ChartWindow&) const = default;
};

// A small area-and-line chart over time: 38 points high, no axes, everything
// outside the plot cut off. The time axis runs from the earliest to the latest
// date, or over the window the caller sets; the vertical range is fixed by the caller.
// Where the figures stop for a while (the app or the machine was off), so does the line.
class HistoryChart : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 38;
    static constexpr qreal lineWidth = 1.5;
    static constexpr qreal areaOpacity = 0.18;

    HistoryChart(std::vector<ChartPoint> points, ChartDomain domain, QColor color, QWidget* parent = nullptr);

    const std::vector<ChartPoint>& points() const { return points_; }
    const ChartDomain& domain() const { return domain_; }
    // Shows new points in place; repaints only when they or the range changed.
    void setSeries(std::vector<ChartPoint> points, ChartDomain domain);
    // None: from the earliest point to the latest. Repaints only when it changed.
    void setWindow(std::optional<ChartWindow> window);
    const std::optional<ChartWindow>& window() const { return window_; }
    // Charts drawn so far: one for each new series or size that was painted,
    // none for a paint that finds the drawn chart still current.
    int renders() const { return renders_; }

    QSize sizeHint() const override { return {100, height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The chart at the widget's size; null when there is nothing to draw.
    QImage draw() const;
    // The stretches of points without a gap: a step longer than gapSteps
    // typical steps (the median) ends one.
    static std::vector<std::span<const ChartPoint>> runsOf(const std::vector<ChartPoint>& points);
    static constexpr double gapSteps = 5;

    std::vector<ChartPoint> points_;
    ChartDomain domain_;
    std::optional<ChartWindow> window_;
    QColor color_;
    QImage image_;  // as last drawn, until the points or the size change
    int renders_ = 0;
};

}  // namespace kelvora
