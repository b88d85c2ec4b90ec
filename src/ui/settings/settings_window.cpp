#include "ui/settings/settings_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "ui/settings/settings_texts.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/window_placement.h"

namespace kelvora {

SettingsWindow::SettingsWindow(SystemStore& store, const LinkState& link, QObject* parent)
    : QObject(parent), store_(store), link_(link) {}

SettingsWindow::~SettingsWindow() { delete window_.data(); }

// Out of line: QPointer gives its pointer only where SettingsView is complete.
SettingsView* SettingsWindow::window() const { return window_; }

void SettingsWindow::open() {
    if (!window_) {
        window_ = new SettingsView(store_, link_);
        window_->setObjectName(identifier);
        window_->setWindowTitle(QString::fromUtf8(settings_texts::windowTitle));
        window_->setAttribute(Qt::WA_DeleteOnClose);
        // The app lives in the menu bar: its last window closing does not end it.
        window_->setAttribute(Qt::WA_QuitOnClose, false);
        window_->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
        // On the screen the user opens it from: the one under the pointer.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        placeOnScreen(*window_, screen ? *screen : *QGuiApplication::primaryScreen());
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace kelvora
