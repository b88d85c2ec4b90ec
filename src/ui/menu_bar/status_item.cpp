#include "ui/menu_bar/status_item.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include "ui/menu_bar/figure_items.h"
#include "ui/menu_bar/label_window.h"
#include "ui/menu_bar/status_notifier_item.h"

namespace kelvora {

StatusItem::StatusItem(const QString& id, QObject* parent) : QObject(parent) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (StatusNotifierItem::hostAvailable(bus)) {
        iconShowsFigures_ = !StatusNotifierItem::hostShowsLabels(bus);
        notifier_ = std::make_unique<StatusNotifierItem>(id, iconShowsFigures_ ? figureIcon_.images(0) : markImages());
        if (notifier_->exported()) {
            kind_ = Kind::statusNotifier;
            if (iconShowsFigures_) showMoreFigures(id, FigureItems::Kind::statusNotifier);
            connect(notifier_.get(), &StatusNotifierItem::activated, this,
                    [this](QPoint at) { emit activated(QRect(at, QSize(1, 1))); });
            return;
        }
        notifier_.reset();
    }
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        kind_ = Kind::trayIcon;
        iconShowsFigures_ = true;
        tray_ = std::make_unique<QSystemTrayIcon>(figureIcon_.icon(0));
        showMoreFigures(id, FigureItems::Kind::trayIcon);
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
    if (notifier_) notifier_->setText(text);
    if (tray_) tray_->setToolTip(text);
    if (label_) label_->setText(text);
    if (moreFigures_) moreFigures_->setText(text);
}

void StatusItem::setFigures(const std::vector<MenuBarFigure>& figures) {
    if (!iconShowsFigures_) return;
    const QList<qsizetype> redrawn = figureIcon_.setFigures(figures);
    if (redrawn.contains(0)) {
        if (notifier_) notifier_->setIcon(figureIcon_.images(0));
        if (tray_) tray_->setIcon(figureIcon_.icon(0));
    }
    if (moreFigures_) moreFigures_->show(figureIcon_, redrawn);
}

void StatusItem::showMoreFigures(const QString& id, FigureItems::Kind kind) {
    moreFigures_ = std::make_unique<FigureItems>(id, kind);
    connect(moreFigures_.get(), &FigureItems::activated, this, &StatusItem::activated);
}

QRect StatusItem::anchor() const {
    if (tray_) return tray_->geometry();
    if (label_) return label_->geometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QRect(screen->availableGeometry().topRight(), QSize(1, 1)) : QRect();
}

}  // namespace kelvora
