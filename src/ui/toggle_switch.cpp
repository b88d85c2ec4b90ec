/*
 * Paints a checkable button as a track with a knob, working out both from the checked state, the
 * palette and the current size at each paint. QAbstractButton supplies the clicking and the
 * checked state.
 */
#include "ui/toggle_switch.h"

#include <QPainter>

namespace kelvora {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // The Tab key reaches the switch; a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return {36, 20}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);

    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    // Read from the Active group, so the track keeps its colour in an inactive window.
    p.setBrush(isChecked() ? palette().color(QPalette::Active, QPalette::Highlight)
                           : palette().color(QPalette::Active, QPalette::Mid));
    p.drawRoundedRect(track, radius, radius);

    const qreal inset = 2;
    const qreal knob = track.height() - 2 * inset;
    // At 36 by 20 the track is 35 by 19 and the knob 15, so x is 2.5 when off and 18.5 when on.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.drawRoundedRect(track, radius, radius);
    }
}

}  // namespace kelvora
