/*
 * Draws a history as a line over a translucent area, scaled to the widget. The constructor keeps
 * only finite values, and paintEvent maps them afresh on each repaint: dates span the width, the
 * fixed domain spans the height.
 */
#include "ui/history_chart.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace kelvora {

HistoryChart::HistoryChart(const std::vector<ChartPoint>& points, ChartDomain domain, QColor color, QWidget* parent)
    : QWidget(parent), domain_(domain), color_(color) {
    for (const ChartPoint& point : points) {
        if (std::isfinite(point.value)) points_.push_back(point);
    }
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HistoryChart::paintEvent(QPaintEvent*) {
    // A line needs two points; the check also protects front() and back() below.
    if (points_.size() < 2) return;
    const auto [first, last] = std::minmax_element(points_.begin(), points_.end(),
                                                   [](const auto& a, const auto& b) { return a.date < b.date; });
    const double start = secondsSince1970(first->date);
    const double span = secondsSince1970(last->date) - start;
    const double range = domain_.upper - domain_.lower;
    // Both are divisors in the mapping. Points sharing one date give a span of 0, and the negated
    // test also catches a NaN range.
    if (span <= 0 || !(range > 0)) return;

    const QRectF plot = rect();
    // With dates 0, 30 and 60 seconds and a width of 120, the middle point lands at x = 60. In a
    // domain of 0 to 100, a value of 25 sits a quarter of the way up.
    auto at = [&](const ChartPoint& point) {
        const double x = plot.left() + (secondsSince1970(point.date) - start) / span * plot.width();
        const double y = plot.bottom() - (point.value - domain_.lower) / range * plot.height();
        return QPointF(x, y);
    };

    QPainterPath line;
    line.moveTo(at(points_.front()));
    for (size_t i = 1; i < points_.size(); ++i) line.lineTo(at(points_[i]));

    QPainterPath area = line;
    area.lineTo(at(points_.back()).x(), plot.bottom());
    area.lineTo(at(points_.front()).x(), plot.bottom());
    area.closeSubpath();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Values outside the domain map beyond the plot and are cut off here.
    p.setClipRect(plot);
    QColor fill = color_;
    fill.setAlphaF(fill.alphaF() * areaOpacity);
    p.fillPath(area, fill);

    QPen pen(color_, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt measures the mitre from the join point, half the length a limit of
    // 10 line widths allows when measured across the whole mitre.
    pen.setMiterLimit(5);
    p.setPen(pen);
    p.drawPath(line);
}

}  // namespace kelvora
