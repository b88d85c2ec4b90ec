/*
 * Picks one of three presentations in the constructor and keeps it for the object's life. The
 * pointers of the other two stay null, so later calls choose by testing them, and a click on any
 * of the three comes out as the same activated signal.
 */
#include "ui/status_item.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include "ui/label_window.h"
#include "ui/status_notifier_item.h"

namespace kelvora {

StatusItem::StatusItem(const QString& id, const QImage& icon, QObject* parent) : QObject(parent) {
    if (StatusNotifierItem::hostAvailable(QDBusConnection::sessionBus())) {
        notifier_ = std::make_unique<StatusNotifierItem>(id, icon);
        if (notifier_->exported()) {
            kind_ = Kind::statusNotifier;
            connect(notifier_.get(), &StatusNotifierItem::activated, this,
                    [this](QPoint at) { emit activated(QRect(at, QSize(1, 1))); });
            return;
        }
        // Dropped, so that setText() and anchor() do not see an item that failed to export.
        notifier_.reset();
    }
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        kind_ = Kind::trayIcon;
        tray_ = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(icon)));
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason) { emit activated(tray_->geometry()); });
        tray_->show();
        return;
    }
    kind_ = Kind::labelWindow;
    label_ = std::make_unique<LabelWindow>();
    connect(label_.get(), &LabelWindow::activated, this, &StatusItem::activated);
    label_->show();
}

// Defined here because the unique_ptr members need complete types to delete.
StatusItem::~StatusItem() = default;

void StatusItem::setText(const QString& text) {
    text_ = text;
    if (notifier_) notifier_->setText(text);
    if (tray_) tray_->setToolTip(text);
    if (label_) label_->setText(text);
}

QRect StatusItem::anchor() const {
    if (tray_) return tray_->geometry();
    if (label_) return label_->geometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // topRight() is the last pixel inside: a free area 1920 wide from x 0 gives x 1919.
    return screen ? QRect(screen->availableGeometry().topRight(), QSize(1, 1)) : QRect();
}

}  // namespace kelvora
