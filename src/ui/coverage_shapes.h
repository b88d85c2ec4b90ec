#pragma once

#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>

// The popover's history charts, large antialiased shapes, drawn into images
// by working out how much of each pixel they cover.
// Qt's raster engine hands every fill of more than about a hundred spans to
// the global thread pool, so painting these shapes through it on every sample
// would wake pool workers (and create and retire them) all the time; blitting
// an image does not.
namespace kelvora::coverage_shapes {

// A line through points (in points, left to right) width wide, with butt caps
// and mitre joins (a join whose mitre would reach further than miterLimit
// widths from its corner is rounded off), over the area between it and the
// bottom edge. Everything outside the image is cut off.
QImage chart(QSize size, qreal dpr, const std::vector<QPointF>& points, qreal width, qreal miterLimit,
             const QColor& lineColor, const QColor& areaColor);

}  // namespace kelvora::coverage_shapes
