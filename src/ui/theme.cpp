/*
 * Holds the two fixed colour sets and turns either into a widget palette. forDesktop() chooses
 * between them by the desktop's window colour; color() and palette() then work from the set they
 * are called on.
 */
#include "ui/theme.h"

#include <QGuiApplication>

namespace kelvora {

Theme Theme::light() {
    Theme t;
    t.isDark = false;
    // Translucent, so the text takes on a little of what lies behind it: 217 of 255 is about 85%
    // black.
    t.primary = QColor(0, 0, 0, 217);
    t.secondary = QColor(0, 0, 0, 128);
    t.background = QColor(236, 236, 236);
    t.separator = QColor(0, 0, 0, 26);
    t.green = QColor(40, 205, 65);
    t.yellow = QColor(255, 204, 0);
    t.red = QColor(255, 59, 48);
    return t;
}

Theme Theme::dark() {
    Theme t;
    t.isDark = true;
    t.primary = QColor(255, 255, 255, 217);
    t.secondary = QColor(255, 255, 255, 140);
    t.background = QColor(40, 40, 40);
    t.separator = QColor(255, 255, 255, 26);
    t.green = QColor(50, 215, 75);
    t.yellow = QColor(255, 214, 10);
    t.red = QColor(255, 69, 58);
    return t;
}

Theme Theme::forDesktop() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255: a window grey of 236 gives the light set, one of 40 the dark.
    return forAppearance(window.lightness() < 128);
}

QColor Theme::color(Tint tint) const {
    switch (tint) {
        case Tint::yellow: return yellow;
        case Tint::red: return red;
        // Leaves the switch for the return below, which also serves a value outside the enum.
        case Tint::green: break;
    }
    return green;
}

QPalette Theme::palette() const {
    QPalette p;
    // Opaque greys for widget text, where primary itself is translucent.
    const QColor opaquePrimary = isDark ? QColor(235, 235, 235) : QColor(30, 30, 30);
    const QColor button = isDark ? QColor(85, 85, 85) : QColor(255, 255, 255);
    // Both groups get the same colours, so controls keep their look when the window loses focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::WindowText, opaquePrimary);
        p.setColor(group, QPalette::Base, background);
        p.setColor(group, QPalette::Text, opaquePrimary);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, opaquePrimary);
        // A dark button of 85 becomes 102; a white one is already at the limit and stays white.
        p.setColor(group, QPalette::Light, button.lighter(120));
        p.setColor(group, QPalette::Midlight, button);
        p.setColor(group, QPalette::Mid, isDark ? QColor(60, 60, 60) : QColor(190, 190, 190));
        p.setColor(group, QPalette::Dark, isDark ? QColor(30, 30, 30) : QColor(160, 160, 160));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 80));
        p.setColor(group, QPalette::Highlight, QColor(10, 130, 255));
        p.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
    }
    // In the light set this is half-transparent black, which over the 236 background comes to a
    // grey of about 118.
    p.setColor(QPalette::Disabled, QPalette::WindowText, secondary);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, secondary);
    p.setColor(QPalette::Disabled, QPalette::Window, background);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    return p;
}

}  // namespace kelvora
