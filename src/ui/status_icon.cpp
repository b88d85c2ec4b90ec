/*
 * Draws the icon as a translucent grey ring with a green arc over it, on a transparent square.
 */
#include "ui/status_icon.h"

#include <QPainter>

namespace kelvora {

QImage statusIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = size / 7.0;
    const QRectF ring = QRectF(image.rect()).adjusted(stroke, stroke, -stroke, -stroke);
    p.setPen(QPen(QColor(128, 128, 128, 160), stroke));
    p.drawEllipse(ring);
    p.setPen(QPen(QColor(40, 205, 65), stroke, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree: from twelve o'clock, 250 degrees clockwise, about 69%
    // of the ring.
    p.drawArc(ring, 90 * 16, -250 * 16);
    return image;
}

}  // namespace kelvora
