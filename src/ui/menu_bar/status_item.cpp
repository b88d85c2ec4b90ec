#include "ui/menu_bar/status_item.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include "ui/menu_bar/label_window.h"
#include "ui/menu_bar/status_notifier_item.h"

namespace kelvora {

StatusItem::StatusItem(const QString& id, QObject* parent) : QObject(parent) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (StatusNotifierItem::hostAvailable(bus)) {
        iconShowsFigures_ = !StatusNotifierItem::hostShowsLabels(bus);
        notifier_ = std::make_unique<StatusNotifierItem>(id, iconShowsFigures_ ? figureIcon_.images() : markImages());
        if (notifier_->exported()) {
            kind_ = Kind::statusNotifier;
            connect(notifier_.get(), &StatusNotifierItem::activated, this,
                    [this](QPoint at) { emit activated(QRect(at, QSize(1, 1))); });
            return;
        }
        notifier_.reset();
    }
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        kind_ = Kind::trayIcon;
        iconShowsFigures_ = true;
        tray_ = std::make_unique<QSystemTrayIcon>(figureIcon_.icon());
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason) { emit activated(tray_->geometry()); });
        tray_->show();
        return;
    }
    kind_ = Kind::labelWindow;
    iconShowsFigures_ = false;
    label_ = std::make_unique<LabelWindow>();
    connect(label_.get(), &LabelWindow::activated, this, &StatusItem::activated);
    label_->show();
}

StatusItem::~StatusItem() = default;

void StatusItem::setText(const QString& text) {
    text_ = text;
    const bool newPicture = iconShowsFigures_ && figureIcon_.setText(text);
    if (notifier_) {
        notifier_->setText(text);
        if (newPicture) notifier_->setIcon(figureIcon_.images());
    }
    if (tray_) {
        tray_->setToolTip(text);
        if (newPicture) tray_->setIcon(figureIcon_.icon());
    }
    if (label_) label_->setText(text);
}

QRect StatusItem::anchor() const {
    if (tray_) return tray_->geometry();
    if (label_) return label_->geometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QRect(screen->availableGeometry().topRight(), QSize(1, 1)) : QRect();
}

}  // namespace kelvora
