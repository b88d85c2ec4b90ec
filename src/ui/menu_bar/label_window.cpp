/*
 * Paints the menu-bar text in a frameless window at the top-right of the primary screen and turns
 * mouse presses into signals. A new text resizes and moves the window, and the move and resize
 * events that follow renew the reserved strip, so text width, place and strut stay in step. A
 * changed warning state only repaints.
 */
#include "ui/menu_bar/label_window.h"

#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "ui/menu_bar/dock_strut.h"
#include "ui/text_style.h"
#include "ui/theme.h"

namespace kelvora {

LabelWindow::LabelWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName("kelvoraLabelWindow");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(systemFont(textSize, QFont::Medium));
    // The strip is taken from geometry(), so size and place come first. Until winId() makes the
    // native window, windowHandle() is null and reserveStrip() does nothing.
    placeAtTopRight();
    // The window manager reads the window's type when it is first mapped.
    winId();
    reserveStrip();
}

void LabelWindow::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    placeAtTopRight();
    update();
}

void LabelWindow::setWarning(bool warning) {
    if (warning == warning_) return;
    warning_ = warning;
    update();
}

QSize LabelWindow::sizeHint() const {
    // Rounded up so that a fractional advance is not cut off: 41.3 gives 42 + 2 * 8 = 58.
    const qreal width = QFontMetricsF(font()).horizontalAdvance(text_);
    return {static_cast<int>(std::ceil(width)) + 2 * padding, height};
}

void LabelWindow::placeAtTopRight() {
    const QSize size = sizeHint();
    resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919, a label
        // 58 wide starts at 1862 and ends at 1919.
        move(area.right() + 1 - size.width(), area.top());
    }
}

void LabelWindow::reserveStrip() {
    if (QWindow* window = windowHandle()) reserveTopStrip(*window, geometry());
}

void LabelWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    reserveStrip();
}

void LabelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reserveStrip();
}

void LabelWindow::paintEvent(QPaintEvent*) {
    const Theme theme = Theme::forDesktop();
    QPainter p(this);
    p.fillRect(rect(), theme.background);
    p.setPen(warning_ ? theme.yellow : theme.primary);
    p.drawText(rect().adjusted(padding, 0, -padding, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

void LabelWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit activated(geometry());
    if (event->button() == Qt::RightButton) emit menuRequested(event->globalPosition().toPoint());
}

}  // namespace kelvora
