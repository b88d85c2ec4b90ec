/*
 * Watches the application's palette through an event filter and reports only a real switch between
 * light and dark.
 */
#include "tools/kelvora-phone/app/appearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace kelvora {

Appearance::Appearance(QObject* parent) : QObject(parent), dark_(paletteIsDark()) {
    QGuiApplication::instance()->installEventFilter(this);
}

bool Appearance::paletteIsDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QGuiApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = paletteIsDark();
        // A new palette on the same side of lightness 128 emits nothing: from 200 to 180 is still
        // light.
        if (dark != dark_) {
            dark_ = dark;
            emit darkChanged();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kelvora
