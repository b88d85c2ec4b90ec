#pragma once

#include <cmath>
#include <cstdlib>

#include <QColor>
#include <QImage>
#include <QWidget>

#include "ui/widget_capture.h"

namespace kelvora::testing {

// The widget drawn at the given size (its natural size when empty) at ratio 1.
inline QImage renderAt(QWidget& widget, QSize size = {}) {
    if (size.isValid()) {
        widget.resize(size);
    } else {
        layOutAtNaturalSize(widget);
    }
    return captureWidget(widget, 1);
}

// Whether a pixel is close to a colour, ignoring antialiasing noise.
inline bool near(QColor actual, QColor expected, int tolerance = 24) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

inline QColor pixel(const QImage& image, QPointF at) { return image.pixelColor(at.toPoint()); }

}  // namespace kelvora::testing
