/*
 * Draws the four known symbols as line art. drawSymbol() moves the origin to the centre, scales
 * and sets the pen; the helpers then draw in fixed units and take their fill colour from that pen,
 * so one colour serves the whole symbol.
 */
#include "ui/symbol_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace kelvora {

namespace {

// Each drawing works in a 24-unit box centred on the origin.
void drawCpu(QPainter& p) {
    p.drawRoundedRect(QRectF(-7, -7, 14, 14), 2, 2);
    p.fillRect(QRectF(-3, -3, 6, 6), p.pen().color());
    // The offsets -4, 0 and 4 give three pins on each side, twelve in all.
    for (int i = -1; i <= 1; ++i) {
        const qreal at = i * 4;
        p.drawLine(QPointF(at, -7), QPointF(at, -10));
        p.drawLine(QPointF(at, 7), QPointF(at, 10));
        p.drawLine(QPointF(-7, at), QPointF(-10, at));
        p.drawLine(QPointF(7, at), QPointF(10, at));
    }
}

void drawDisplay(QPainter& p) {
    p.drawRoundedRect(QRectF(-10, -8, 20, 13), 1.5, 1.5);
    p.drawLine(QPointF(0, 5), QPointF(0, 8.5));
    p.drawLine(QPointF(-4.5, 8.5), QPointF(4.5, 8.5));
}

void drawMemoryChip(QPainter& p) {
    QPainterPath body;
    body.moveTo(-10.5, -5);
    body.lineTo(10.5, -5);
    body.lineTo(10.5, 4);
    // These three points cut a notch 1.5 units deep into the middle of the lower edge.
    body.lineTo(1.5, 4);
    body.lineTo(0, 2.5);
    body.lineTo(-1.5, 4);
    body.lineTo(-10.5, 4);
    body.closeSubpath();
    p.drawPath(body);
    for (qreal x : {-7.5, -3.5, 3.5, 7.5}) p.drawLine(QPointF(x, 4), QPointF(x, 7));
    p.fillRect(QRectF(-7.5, -2.5, 4, 3.5), p.pen().color());
    p.fillRect(QRectF(3.5, -2.5, 4, 3.5), p.pen().color());
}

void drawInternalDrive(QPainter& p) {
    p.drawRoundedRect(QRectF(-10.5, -6.5, 21, 13), 2.5, 2.5);
    p.drawLine(QPointF(-10.5, 1.5), QPointF(10.5, 1.5));
    // Set only for the dot: the body above needs the empty brush to stay an outline.
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(6.5, 4), 1.1, 1.1);
    p.setBrush(Qt::NoBrush);
}

}  // namespace

bool isKnownSymbol(const QString& name) {
    return name == "cpu" || name == "display" || name == "memorychip" || name == "internaldrive";
}

void drawSymbol(QPainter& painter, const QString& name, QPointF centre, qreal size, const QColor& color) {
    if (!isKnownSymbol(name)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    // A size of 12 gives a scale of 0.55. The pen scales too, so its 1.6 units come to 0.88.
    painter.scale(size / 24.0 * 1.1, size / 24.0 * 1.1);
    QPen pen(color, 1.6);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The last branch takes any accepted name not tested before it, so a new symbol needs its own
    // branch here as well as its name in isKnownSymbol().
    if (name == "cpu")
        drawCpu(painter);
    else if (name == "display")
        drawDisplay(painter);
    else if (name == "memorychip")
        drawMemoryChip(painter);
    else
        drawInternalDrive(painter);
    painter.restore();
}

}  // namespace kelvora
