/*
 * Sizes a widget, paints it into an image and saves the image as PNG. Capturing takes the widget's
 * size as it stands, so a widget not yet laid out goes through layOutAtNaturalSize() first.
 */
#include "ui/widget_capture.h"

#include <QLayout>
#include <QSaveFile>
#include <QWidget>

namespace kelvora {

QSize layOutAtNaturalSize(QWidget& widget) {
    widget.ensurePolished();
    // Brings the layout up to date before its size hint is read.
    if (QLayout* layout = widget.layout()) layout->activate();
    widget.resize(widget.sizeHint().expandedTo(widget.minimumSize()).boundedTo(widget.maximumSize()));
    // Places the children at the new size now, without waiting for the event loop.
    if (QLayout* layout = widget.layout()) layout->activate();
    return widget.size();
}

QImage captureWidget(QWidget& widget, qreal devicePixelRatio) {
    // A widget of 320 by 200 at a ratio of 2 gives 640 by 400 pixels.
    const QSize pixels = (QSizeF(widget.size()) * devicePixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

std::optional<QString> writePng(const QImage& image, const QString& path) {
    if (image.isNull()) return QStringLiteral("there is no picture");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (!image.save(&file, "PNG")) {
        // Read before cancelWriting(), which sets an error of its own.
        const QString why =
            file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("PNG encoding failed");
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace kelvora
