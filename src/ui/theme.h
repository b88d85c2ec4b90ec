#pragma once

#include <QColor>
#include <QPalette>

namespace kelvora {

// The three status colours of gauges, lines and dots.
enum class Tint { green, yellow, red };

// The colours of one appearance. Every widget of the popover takes its colours
// from here, so a rebuilt popover follows a change of appearance.
struct Theme {
    bool isDark = false;
    QColor primary;     // text and icons
    QColor secondary;   // headers, labels, captions
    QColor background;  // the panel behind the content
    QColor separator;   // dividers
    QColor green;
    QColor yellow;
    QColor red;

    static Theme light();
    static Theme dark();
    // Dark when the desktop's window colour is dark (the platform theme
    // follows the desktop's colour scheme), light otherwise.
    static Theme forDesktop();
    static Theme forAppearance(bool dark) { return dark ? Theme::dark() : Theme::light(); }
    // The red of error texts in windows that keep the desktop's own palette.
    static QColor errorRed() { return light().red; }

    QColor color(Tint tint) const;
    // A widget palette for buttons, dividers and backgrounds in this appearance.
    QPalette palette() const;
};

}  // namespace kelvora
