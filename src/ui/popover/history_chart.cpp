#include "ui/popover/history_chart.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "ui/coverage_shapes.h"

namespace kelvora {

HistoryChart::HistoryChart(std::vector<ChartPoint> points, ChartDomain domain, QColor color, QWidget* parent)
    : QWidget(parent), color_(color) {
    setSeries(std::move(points), domain);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HistoryChart::setSeries(std::vector<ChartPoint> points, ChartDomain domain) {
    std::erase_if(points, [](const ChartPoint& point) { return !std::isfinite(point.value); });
    auto same = [](const ChartPoint& a, const ChartPoint& b) { return a.date == b.date && a.value == b.value; };
    if (domain == domain_ && std::equal(points.begin(), points.end(), points_.begin(), points_.end(), same)) return;
    points_ = std::move(points);
    domain_ = domain;
    image_ = QImage();
    update();
}

void HistoryChart::setWindow(std::optional<ChartWindow> window) {
    if (window == window_) return;
    window_ = window;
    image_ = QImage();
    update();
}

void HistoryChart::paintEvent(QPaintEvent*) {
    if (image_.isNull() || image_.size() != size() * devicePixelRatioF() ||
        image_.devicePixelRatio() != devicePixelRatioF()) {
        image_ = draw();
        ++renders_;
    }
    if (image_.isNull()) return;
    QPainter p(this);
    p.drawImage(QPointF(0, 0), image_);
}

QImage HistoryChart::draw() const {
    if (points_.size() < 2) return {};
    const auto [first, last] = std::minmax_element(points_.begin(), points_.end(),
                                                   [](const auto& a, const auto& b) { return a.date < b.date; });
    const double start = secondsSince1970(window_ ? window_->start : first->date);
    const double span = secondsSince1970(window_ ? window_->end : last->date) - start;
    const double range = domain_.upper - domain_.lower;
    if (span <= 0 || !(range > 0)) return {};

    const QRectF plot = rect();
    std::vector<QPointF> line;
    line.reserve(points_.size());
    for (const ChartPoint& point : points_) {
        line.emplace_back(plot.left() + (secondsSince1970(point.date) - start) / span * plot.width(),
                          plot.bottom() - (point.value - domain_.lower) / range * plot.height());
    }
    QColor fill = color_;
    fill.setAlphaF(fill.alphaF() * areaOpacity);
    // A mitre may reach 5 line widths from its corner: a limit of 10 when
    // measured across the whole mitre.
    return coverage_shapes::chart(size(), devicePixelRatioF(), line, lineWidth, 5, color_, fill);
}

}  // namespace kelvora
