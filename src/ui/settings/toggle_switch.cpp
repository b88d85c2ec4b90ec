#include "ui/settings/toggle_switch.h"

#include <QPainter>

namespace kelvora {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {

// Room around the track for the focus ring, which on the accent colour of a
// switched-on track would not show.
constexpr qreal ringRoom = 3;

}  // namespace

QSize ToggleSwitch::sizeHint() const { return {36 + 2 * int(ringRoom), 20 + 2 * int(ringRoom)}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);

    const QRectF track = QRectF(rect()).adjusted(ringRoom + 0.5, ringRoom + 0.5, -ringRoom - 0.5, -ringRoom - 0.5);
    const qreal radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    // Off: a neutral track that stands out from the window in either appearance.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QColor off = dark ? QColor(255, 255, 255, 56) : QColor(0, 0, 0, 38);
    p.setBrush(isChecked() ? palette().color(QPalette::Active, QPalette::Highlight) : off);
    p.drawRoundedRect(track, radius, radius);

    const qreal inset = 2;
    const qreal knob = track.height() - 2 * inset;
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
    if (hasFocus()) {
        const QRectF ring = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setOpacity(1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 1.5));
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

}  // namespace kelvora
