/*
 * Draws a series of dated values into an image and paints from that image until something changes.
 * setSeries and setWindow drop the image only when given something new, and paintEvent draws again
 * when it is absent or no longer fits the widget. draw scales the points to the widget and has
 * each unbroken run from runsOf drawn on its own.
 */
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
    // This comes before the comparison because NaN differs even from itself: an unchanged series
    // holding one would look new each time.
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
    // The image is measured in device pixels: a widget of 100 by 38 at a ratio of 2 needs 200 by
    // 76.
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
    // Both are divisors below. The negated test also turns away a range that is NaN.
    if (span <= 0 || !(range > 0)) return {};

    const QRectF plot = rect();
    QColor fill = color_;
    fill.setAlphaF(fill.alphaF() * areaOpacity);
    QImage image;
    for (const auto& run : runsOf(points_)) {
        if (run.size() < 2) continue;
        std::vector<QPointF> line;
        line.reserve(run.size());
        for (const ChartPoint& point : run) {
            // With a domain of 0 to 100 and a height of 38, a value of 25 lies 9.5 above the
            // bottom; 150 s into a span of 600 s lies a quarter of the way across.
            line.emplace_back(plot.left() + (secondsSince1970(point.date) - start) / span * plot.width(),
                              plot.bottom() - (point.value - domain_.lower) / range * plot.height());
        }
        // A mitre may reach 5 line widths from its corner: a limit of 10 when
        // measured across the whole mitre.
        QImage drawn = coverage_shapes::chart(size(), devicePixelRatioF(), line, lineWidth, 5, color_, fill);
        if (image.isNull()) {
            image = std::move(drawn);
        } else {
            QPainter p(&image);
            p.drawImage(QPointF(0, 0), drawn);
        }
    }
    return image;
}

// The spans point into the given vector, so they hold only while it lives unchanged. The points
// are taken in the order they stand, which should be by date.
std::vector<std::span<const ChartPoint>> HistoryChart::runsOf(const std::vector<ChartPoint>& points) {
    std::vector<double> steps;
    for (size_t i = 1; i < points.size(); ++i)
        steps.push_back(secondsSince1970(points[i].date) - secondsSince1970(points[i - 1].date));
    if (steps.empty()) return {std::span<const ChartPoint>(points)};
    // A copy, since nth_element reorders it and the loop below needs the steps in place.
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double typical = sorted[sorted.size() / 2];
    // With a median of zero, every positive step would count as a gap.
    if (!(typical > 0)) return {std::span<const ChartPoint>(points)};
    const double gap = gapSteps * typical;
    std::vector<std::span<const ChartPoint>> runs;
    size_t begin = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        // Steps of 2, 2, 20 and 2 s have a median of 2 and a limit of 10, so five points split
        // into the first three and the last two.
        if (steps[i] <= gap) continue;
        runs.emplace_back(points.data() + begin, i + 1 - begin);
        begin = i + 1;
    }
    runs.emplace_back(points.data() + begin, points.size() - begin);
    return runs;
}

}  // namespace kelvora
