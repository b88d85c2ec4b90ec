/*
 * Paints a filled circle in a fixed square and picks its colour from a severity. severityDot
 * returns null when no dot is due, so callers must test it; a dot it does make has no parent until
 * a layout or the caller gives it one.
 */
#include "ui/popover/severity_dot.h"

#include <QPainter>

namespace kelvora {

SeverityDot::SeverityDot(QColor color, int size, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(size, size);
}

void SeverityDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
}

SeverityDot* severityDot(Severity severity, int size, const Theme& theme) {
    if (!drawsDot(severity)) return nullptr;
    // Only warning and critical get past the test above, so anything not critical is yellow.
    return new SeverityDot(severity == MemoryPressure::critical ? theme.red : theme.yellow, size);
}

}  // namespace kelvora
