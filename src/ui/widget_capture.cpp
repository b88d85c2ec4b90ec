#include "ui/widget_capture.h"

#include <QLayout>
#include <QSaveFile>
#include <QWidget>

namespace kelvora {

QSize layOutAtNaturalSize(QWidget& widget) {
    widget.ensurePolished();
    if (QLayout* layout = widget.layout()) layout->activate();
    widget.resize(widget.sizeHint().expandedTo(widget.minimumSize()).boundedTo(widget.maximumSize()));
    if (QLayout* layout = widget.layout()) layout->activate();
    return widget.size();
}

QImage captureWidget(QWidget& widget, qreal devicePixelRatio) {
    const QSize pixels = (QSizeF(widget.size()) * devicePixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool writePng(const QImage& image, const QString& path) {
    if (image.isNull()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace kelvora
