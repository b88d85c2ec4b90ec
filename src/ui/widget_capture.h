#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace kelvora {

// Lays the widget out at its natural size (its size hint) and returns that size.
QSize layOutAtNaturalSize(QWidget& widget);

// Draws the widget, at its current size (its background only where it fills
// one itself), into an image of that size times the
// device pixel ratio. Works for widgets that were never shown.
QImage captureWidget(QWidget& widget, qreal devicePixelRatio);

// Writes the image as PNG, replacing the file only once the whole picture is
// written; false when the folder is missing or unwritable.
bool writePng(const QImage& image, const QString& path);

}  // namespace kelvora
