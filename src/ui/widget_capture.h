#pragma once

#include <optional>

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
// written. Returns why it could not (a missing or unwritable folder, a full
// disk), nothing when it is written.
std::optional<QString> writePng(const QImage& image, const QString& path);

}  // namespace kelvora
