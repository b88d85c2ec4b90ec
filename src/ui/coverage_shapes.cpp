#include "ui/coverage_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kelvora::coverage_shapes {

namespace {

// A premultiplied colour with its own coverage.
struct Paint {
    float a = 0, r = 0, g = 0, b = 0;

    static Paint of(const QColor& color, double coverage) {
        const auto alpha = static_cast<float>(color.alphaF() * std::clamp(coverage, 0.0, 1.0));
        return {alpha, static_cast<float>(color.redF()) * alpha, static_cast<float>(color.greenF()) * alpha,
                static_cast<float>(color.blueF()) * alpha};
    }
    // This over what lies below.
    Paint over(const Paint& below) const {
        const float rest = 1 - a;
        return {a + below.a * rest, r + below.r * rest, g + below.g * rest, b + below.b * rest};
    }
    QRgb pixel() const {
        auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        return qRgba(channel(r), channel(g), channel(b), channel(a));
    }
};

QImage transparentImage(QSize size, qreal dpr) {
    QImage image(std::max(1, static_cast<int>(std::ceil(size.width() * dpr))),
                 std::max(1, static_cast<int>(std::ceil(size.height() * dpr))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// The coverage of a pixel whose centre lies distance device pixels inside an
// edge (negative: outside), over a one-pixel filter.
double inside(double distance) { return std::clamp(distance + 0.5, 0.0, 1.0); }

double length(QPointF v) { return std::hypot(v.x(), v.y()); }
double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }
double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// The coverage of a convex polygon (corners in order) at p.
template <size_t N>
double polygonCoverage(const QPointF (&corners)[N], QPointF p) {
    double area = 0;
    for (size_t i = 0; i < N; ++i) area += cross(corners[i], corners[(i + 1) % N]);
    const double orientation = area < 0 ? -1 : 1;
    double coverage = 1;
    for (size_t i = 0; i < N; ++i) {
        const QPointF edge = corners[(i + 1) % N] - corners[i];
        const double edgeLength = length(edge);
        if (edgeLength == 0) continue;
        coverage = std::min(coverage, inside(orientation * cross(edge, p - corners[i]) / edgeLength));
    }
    return coverage;
}

}  // namespace

QImage ring(QSize size, qreal dpr, QPointF centre, qreal radius, qreal width, const QColor& track,
            const std::optional<Arc>& arc) {
    QImage image = transparentImage(size, dpr);
    const QPointF c = centre * dpr;
    const double r = radius * dpr, half = width * dpr / 2;
    const double sweep = arc ? std::clamp(arc->degrees, 0.0, 360.0) * std::numbers::pi / 180 : 0;
    const QPointF capStart = c + QPointF(0, -r);
    const QPointF capEnd = c + QPointF(r * std::sin(sweep), -r * std::cos(sweep));
    const int top = std::max(0, static_cast<int>(std::floor(c.y() - r - half - 1)));
    const int bottom = std::min(image.height(), static_cast<int>(std::ceil(c.y() + r + half + 1)));
    const int left = std::max(0, static_cast<int>(std::floor(c.x() - r - half - 1)));
    const int right = std::min(image.width(), static_cast<int>(std::ceil(c.x() + r + half + 1)));
    for (int y = top; y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = left; x < right; ++x) {
            const QPointF p(x + 0.5, y + 0.5);
            const QPointF v = p - c;
            const double band = inside(half - std::abs(length(v) - r));
            double onArc = 0;
            if (arc) {
                double angle = std::atan2(v.x(), -v.y());  // clockwise from 12 o'clock
                if (angle < 0) angle += 2 * std::numbers::pi;
                if (angle <= sweep) onArc = band;
                onArc = std::max({onArc, inside(half - length(p - capStart)), inside(half - length(p - capEnd))});
            }
            if (band == 0 && onArc == 0) continue;
            Paint paint = Paint::of(track, band);
            if (onArc > 0) paint = Paint::of(arc->color, onArc).over(paint);
            line[x] = paint.pixel();
        }
    }
    return image;
}

QImage chart(QSize size, qreal dpr, const std::vector<QPointF>& points, qreal width, qreal miterLimit,
             const QColor& lineColor, const QColor& areaColor) {
    QImage image = transparentImage(size, dpr);
    if (points.size() < 2) return image;
    std::vector<QPointF> p;
    p.reserve(points.size());
    for (const QPointF& point : points) p.push_back(point * dpr);
    const double half = width * dpr / 2;
    const size_t last = p.size() - 1;

    // The mitre of each inner corner on the outside of its turn, as a
    // quadrilateral beyond the two segments' ends; none where it would be too long.
    struct Mitre {
        QPointF corners[4];
        bool present = false;
    };
    std::vector<Mitre> mitres(p.size());
    for (size_t i = 1; i < last; ++i) {
        const QPointF in = p[i] - p[i - 1], out = p[i + 1] - p[i];
        const double inLength = length(in), outLength = length(out);
        if (inLength == 0 || outLength == 0) continue;
        const double turn = cross(in, out) / (inLength * outLength);
        if (std::abs(turn) < 1e-6) continue;
        // The outside of the turn is to the left of a right turn and to the right of a left one.
        const double side = turn > 0 ? -1 : 1;
        const QPointF n1 = QPointF(-in.y(), in.x()) / inLength * side;
        const QPointF n2 = QPointF(-out.y(), out.x()) / outLength * side;
        const QPointF bisector = n1 + n2;
        const double cosHalf = length(bisector) / 2;  // cos of half the angle between the normals
        if (cosHalf < 1e-6 || 1 / cosHalf > miterLimit * 2) continue;
        const QPointF tip = p[i] + bisector / length(bisector) * (half / cosHalf);
        mitres[i] = {{p[i], p[i] + n1 * half, tip, p[i] + n2 * half}, true};
    }

    const double reach = half + miterLimit * 2 * half + 1;
    size_t first = 0;
    for (int x = 0; x < image.width(); ++x) {
        const double cx = x + 0.5;
        // The area: below the line, between the first and the last point.
        double areaTop = std::numeric_limits<double>::infinity();
        double horizontal = std::min(inside(cx - p.front().x()), inside(p.back().x() - cx));
        if (horizontal > 0) {
            const double at = std::clamp(cx, p.front().x(), p.back().x());
            auto segment = std::upper_bound(p.begin(), p.end(), at, [](double v, const QPointF& q) { return v < q.x(); });
            const size_t i = std::clamp<size_t>(static_cast<size_t>(segment - p.begin()), 1, last);
            const QPointF a = p[i - 1], b = p[i];
            areaTop = b.x() == a.x() ? std::min(a.y(), b.y()) : a.y() + (b.y() - a.y()) * (at - a.x()) / (b.x() - a.x());
        }
        // The segments near this column.
        while (first < last && std::max(p[first].x(), p[first + 1].x()) < cx - reach) ++first;
        size_t end = first;
        double top = areaTop, bottom = areaTop;
        while (end < last && std::min(p[end].x(), p[end + 1].x()) <= cx + reach) {
            top = std::min({top, p[end].y(), p[end + 1].y()});
            bottom = std::max({bottom, p[end].y(), p[end + 1].y()});
            ++end;
        }
        const int fromRow = std::max(0, static_cast<int>(std::floor(std::min(top, areaTop) - reach)));
        for (int y = fromRow; y < image.height(); ++y) {
            const QPointF q(cx, y + 0.5);
            double area = 0;
            if (horizontal > 0) area = horizontal * std::clamp(y + 1 - areaTop, 0.0, 1.0);
            double line = 0;
            if (y + 0.5 <= bottom + reach) {
                for (size_t i = first; i < end; ++i) {
                    const QPointF d = p[i + 1] - p[i];
                    const double squared = dot(d, d);
                    const double t = squared > 0 ? dot(q - p[i], d) / squared : 0;
                    double coverage = inside(half - length(q - (p[i] + d * std::clamp(t, 0.0, 1.0))));
                    // Butt caps: the line stops square at its two ends.
                    const double along = std::sqrt(squared);
                    if (i == 0) coverage = std::min(coverage, inside(t * along));
                    if (i + 1 == last) coverage = std::min(coverage, inside((1 - t) * along));
                    if (i > 0 && mitres[i].present) coverage = std::max(coverage, polygonCoverage(mitres[i].corners, q));
                    line = std::max(line, coverage);
                }
                if (end < last && mitres[end].present) line = std::max(line, polygonCoverage(mitres[end].corners, q));
            } else if (area == 0) {
                continue;
            }
            if (area == 0 && line == 0) continue;
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] =
                Paint::of(lineColor, line).over(Paint::of(areaColor, area)).pixel();
        }
    }
    return image;
}

}  // namespace kelvora::coverage_shapes
