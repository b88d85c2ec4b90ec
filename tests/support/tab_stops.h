#pragma once

#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWidget>

namespace kelvora::testing {

// The widgets that Tab visits in a shown window, in order: pressed from the
// window until the first stop comes round again (at most `bound` presses).
inline std::vector<QWidget*> tabStops(QWidget& window, int bound = 100) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    window.setFocus(Qt::OtherFocusReason);
    std::vector<QWidget*> stops;
    for (int i = 0; i < bound; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(from, &tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || (!stops.empty() && now == stops.front())) break;
        stops.push_back(now);
    }
    return stops;
}

// Whether the stop looks clearly different with the keyboard focus than
// without it: a stop that does not is one the user cannot see. A ring or a
// frame round even a small control changes well over a hundred pixels
// clearly; a ring drawn over an edge of its own colour changes fewer (only
// the edge's antialiasing).
inline bool showsFocus(QWidget& window, QWidget& stop) {
    constexpr int clearChange = 64;  // summed over the three channels
    constexpr int enoughPixels = 150;
    // A stop below the fold is looked at where Tab would scroll it to.
    for (QWidget* up = stop.parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(&stop);
    }
    stop.setFocus(Qt::TabFocusReason);
    const QImage focused = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    stop.clearFocus();
    const QImage unfocused = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (focused.size() != unfocused.size()) return true;
    int changed = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const QRgb a = focused.pixel(x, y);
            const QRgb b = unfocused.pixel(x, y);
            const int change =
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            if (change >= clearChange && ++changed >= enoughPixels) return true;
        }
    }
    return false;
}

}  // namespace kelvora::testing
