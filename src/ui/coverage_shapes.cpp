#include "ui/coverage_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvora::coverage_shapes {

namespace {

// A colour's components, read once rather than at every pixel.
struct Ink {
    double alpha;
    float red, green, blue;

    explicit Ink(const QColor& color)
        : alpha(color.alphaF()), red(color.redF()), green(color.greenF()), blue(color.blueF()) {}
};

// A premultiplied colour with its own coverage.
struct Paint {
    float a = 0, r = 0, g = 0, b = 0;

    static Paint of(const Ink& ink, double coverage) {
        const auto alpha = static_cast<float>(ink.alpha * std::clamp(coverage, 0.0, 1.0));
        return {alpha, ink.red * alpha, ink.green * alpha, ink.blue * alpha};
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

// Whether the box (never empty) takes in p, bounds included: QRectF::contains, without its call.
bool inBox(const QRectF& box, QPointF p) {
    return !(p.x() < box.left() || p.x() > box.right() || p.y() < box.top() || p.y() > box.bottom());
}

double length(QPointF v) { return std::hypot(v.x(), v.y()); }
double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }
double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// A convex quadrilateral, kept as its edges' inward normals so that its
// coverage at a point is four products.
class Quad {
public:
    explicit Quad(const QPointF (&corners)[4]) {
        double area = 0;
        for (size_t i = 0; i < 4; ++i) area += cross(corners[i], corners[(i + 1) % 4]);
        const double orientation = area < 0 ? -1 : 1;
        QPointF low = corners[0], high = corners[0];
        for (size_t i = 0; i < 4; ++i) {
            const QPointF edge = corners[(i + 1) % 4] - corners[i];
            const double edgeLength = length(edge);
            normals_[i] = edgeLength > 0 ? QPointF(-edge.y(), edge.x()) * (orientation / edgeLength) : QPointF();
            offsets_[i] = dot(normals_[i], corners[i]);
            low = QPointF(std::min(low.x(), corners[i].x()), std::min(low.y(), corners[i].y()));
            high = QPointF(std::max(high.x(), corners[i].x()), std::max(high.y(), corners[i].y()));
        }
        box_ = QRectF(low, high).adjusted(-1, -1, 1, 1);
    }

    // Beyond it the quadrilateral covers nothing.
    const QRectF& box() const { return box_; }
    double coverage(QPointF p) const {
        if (!inBox(box_, p)) return 0;
        double coverage = 1;
        for (size_t i = 0; i < 4; ++i) coverage = std::min(coverage, inside(dot(normals_[i], p) - offsets_[i]));
        return coverage;
    }

private:
    QPointF normals_[4];
    double offsets_[4] = {};
    QRectF box_;
};

// One straight piece of the line, with the box beyond which it covers nothing.
struct Segment {
    QPointF from;
    QPointF along;  // to the other end
    double squared = 0;
    QRectF box;

    Segment(QPointF a, QPointF b, double half) : from(a), along(b - a), squared(dot(b - a, b - a)) {
        box = QRectF(a, b).normalized().adjusted(-half - 1, -half - 1, half + 1, half + 1);
    }
    // How far along (0 at from, 1 at the other end) the point nearest p lies, unclamped.
    double at(QPointF p) const { return squared > 0 ? dot(p - from, along) / squared : 0; }
};

}  // namespace

QImage chart(QSize size, qreal dpr, const std::vector<QPointF>& points, qreal width, qreal miterLimit,
             const QColor& lineColor, const QColor& areaColor) {
    QImage image = transparentImage(size, dpr);
    if (points.size() < 2) return image;
    std::vector<QPointF> p;
    p.reserve(points.size());
    for (const QPointF& point : points) p.push_back(point * dpr);
    const double half = width * dpr / 2;
    const size_t last = p.size() - 1;

    std::vector<Segment> segments;
    segments.reserve(last);
    for (size_t i = 0; i < last; ++i) segments.emplace_back(p[i], p[i + 1], half);

    // The mitre of each inner corner on the outside of its turn, as a
    // quadrilateral beyond the two segments' ends; none where it would reach
    // further than the limit, which leaves that corner round.
    std::vector<std::optional<Quad>> mitres(p.size());
    for (size_t i = 1; i < last; ++i) {
        const QPointF in = p[i] - p[i - 1], out = p[i + 1] - p[i];
        const double inLength = length(in), outLength = length(out);
        if (inLength == 0 || outLength == 0) continue;
        const double turn = cross(in, out) / (inLength * outLength);
        if (std::abs(turn) < 1e-6) continue;
        const double side = turn > 0 ? -1 : 1;  // the outside of the turn
        const QPointF n1 = QPointF(-in.y(), in.x()) / inLength * side;
        const QPointF n2 = QPointF(-out.y(), out.x()) / outLength * side;
        const QPointF bisector = n1 + n2;
        const double cosHalf = length(bisector) / 2;  // of half the angle between the normals
        if (cosHalf < 1e-6 || 1 / cosHalf > miterLimit * 2) continue;
        const QPointF tip = p[i] + bisector / length(bisector) * (half / cosHalf);
        const QPointF corners[4] = {p[i], p[i] + n1 * half, tip, p[i] + n2 * half};
        mitres[i].emplace(corners);
    }

    // Coverage of the line at q from one segment.
    const double near = (half + 0.5) * (half + 0.5);
    auto segmentCoverage = [&](size_t i, QPointF q) {
        const Segment& s = segments[i];
        if (!inBox(s.box, q)) return 0.0;
        const double t = s.at(q);
        const QPointF offset = q - (s.from + s.along * std::clamp(t, 0.0, 1.0));
        const double squared = dot(offset, offset);
        if (squared >= near) return 0.0;
        double coverage = inside(half - std::sqrt(squared));
        // Butt caps: the line stops square at its two ends.
        const double along = std::sqrt(s.squared);
        if (i == 0) coverage = std::min(coverage, inside(t * along));
        if (i + 1 == last) coverage = std::min(coverage, inside((1 - t) * along));
        return coverage;
    };
    // The pieces (segments and corners) whose bounds take in a column, and the
    // line's coverage of the column's pixels: the most any piece gives.
    std::vector<size_t> columnSegments, columnMitres;
    const int imageWidth = image.width(), imageHeight = image.height();
    std::vector<double> column(static_cast<size_t>(imageHeight));
    const Ink lineInk(lineColor), areaInk(areaColor);
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto inColumn = [](const QRectF& box, double cx) { return box.left() <= cx && cx <= box.right(); };

    const double reach = half + miterLimit * 2 * half + 1;  // the furthest a mitre tip lies from its corner
    size_t first = 0;
    for (int x = 0; x < imageWidth; ++x) {
        const double cx = x + 0.5;
        // The area: below the line, between the first and the last point.
        double areaTop = std::numeric_limits<double>::infinity();
        const double horizontal = std::min(inside(cx - p.front().x()), inside(p.back().x() - cx));
        if (horizontal > 0) {
            const double at = std::clamp(cx, p.front().x(), p.back().x());
            auto next = std::upper_bound(p.begin(), p.end(), at, [](double v, const QPointF& q) { return v < q.x(); });
            const size_t i = std::clamp<size_t>(static_cast<size_t>(next - p.begin()), 1, last);
            const QPointF a = p[i - 1], b = p[i];
            areaTop =
                b.x() == a.x() ? std::min(a.y(), b.y()) : a.y() + (b.y() - a.y()) * (at - a.x()) / (b.x() - a.x());
        }
        // The segments near this column, and the rows they may touch; of
        // those, the pieces whose bounds take in the column, and their rows.
        while (first < last && std::max(p[first].x(), p[first + 1].x()) < cx - reach) ++first;
        size_t end = first;
        double top = std::numeric_limits<double>::infinity(), bottom = -top;
        columnSegments.clear();
        columnMitres.clear();
        double pieceTop = top, pieceBottom = bottom;
        const auto take = [&](const QRectF& box) {
            pieceTop = std::min(pieceTop, box.top());
            pieceBottom = std::max(pieceBottom, box.bottom());
        };
        while (end < last && std::min(p[end].x(), p[end + 1].x()) <= cx + reach) {
            top = std::min({top, p[end].y(), p[end + 1].y()});
            bottom = std::max({bottom, p[end].y(), p[end + 1].y()});
            if (mitres[end] && inColumn(mitres[end]->box(), cx)) {
                columnMitres.push_back(end);
                take(mitres[end]->box());
            }
            if (inColumn(segments[end].box, cx)) {
                columnSegments.push_back(end);
                take(segments[end].box);
            }
            ++end;
        }
        if (end < last && mitres[end] && inColumn(mitres[end]->box(), cx)) {
            columnMitres.push_back(end);
            take(mitres[end]->box());
        }
        int lineFrom = imageHeight, lineTo = imageHeight;
        if (pieceTop <= pieceBottom) {
            const double rows = imageHeight + 1.0;
            lineFrom = std::max({0, static_cast<int>(std::floor(top - reach)),
                                 static_cast<int>(std::floor(std::clamp(pieceTop, -1.0, rows)))});
            lineTo = std::min({imageHeight, static_cast<int>(std::ceil(bottom + reach)),
                               static_cast<int>(std::ceil(std::clamp(pieceBottom, -1.0, rows))) + 1});
        }
        // A line wholly above or below the image covers none of it.
        lineFrom = std::min(lineFrom, imageHeight);
        lineTo = std::max(lineTo, lineFrom);
        std::fill(column.begin() + lineFrom, column.begin() + lineTo, 0.0);
        // Each piece over the rows its bounds reach, a row more either side.
        const auto cover = [&](const QRectF& box, auto&& coverage) {
            const double rows = imageHeight + 1.0;
            const int from = std::max(lineFrom, static_cast<int>(std::floor(std::clamp(box.top(), -1.0, rows))) - 1);
            const int to = std::min(lineTo, static_cast<int>(std::ceil(std::clamp(box.bottom(), -1.0, rows))) + 1);
            for (int y = from; y < to; ++y) {
                double& line = column[static_cast<size_t>(y)];
                if (line < 1) line = std::max(line, coverage(QPointF(cx, y + 0.5)));  // none covers more than all
            }
        };
        // The segments first: they cover most of the line's pixels whole, which the corners then skip.
        for (size_t i : columnSegments) cover(segments[i].box, [&](QPointF q) { return segmentCoverage(i, q); });
        for (size_t i : columnMitres) cover(mitres[i]->box(), [&](QPointF q) { return mitres[i]->coverage(q); });
        const int areaFrom = horizontal > 0 ? std::max(0, static_cast<int>(std::floor(areaTop))) : imageHeight;
        // Below the line and a pixel into the area, every pixel of the column is the same.
        const QRgb areaOnly = Paint::of(lineInk, 0).over(Paint::of(areaInk, horizontal)).pixel();
        for (int y = std::min(lineFrom, areaFrom); y < imageHeight; ++y) {
            const bool onLine = y >= lineFrom && y < lineTo;
            if (!onLine && y < areaFrom) continue;
            QRgb& pixel = reinterpret_cast<QRgb*>(bits + y * stride)[x];
            const double area = horizontal > 0 ? horizontal * std::clamp(y + 1 - areaTop, 0.0, 1.0) : 0;
            const double line = onLine ? column[static_cast<size_t>(y)] : 0;
            if (area == 0 && line == 0) continue;
            pixel = line == 0 && area == horizontal ? areaOnly
                                                    : Paint::of(lineInk, line).over(Paint::of(areaInk, area)).pixel();
        }
    }
    return image;
}

}  // namespace kelvora::coverage_shapes
