#include "ui/menu_bar/figure_items.h"

#include <QDBusConnection>
#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/menu_bar/figure_icon.h"
#include "ui/menu_bar/status_notifier_item.h"

namespace kelvora {

FigureItems::FigureItems(const QString& id, Kind kind, QMenu& menu, QObject* parent)
    : QObject(parent), id_(id), kind_(kind), menu_(menu) {}

FigureItems::~FigureItems() { removeFrom(0); }

// A notifier item's bus connection goes after the item, which unregisters on it.
void FigureItems::removeFrom(size_t kept) {
    while (notifiers_.size() > kept) {
        const QString connection = notifiers_.back()->connectionName();
        notifiers_.pop_back();
        QDBusConnection::disconnectFromBus(connection);
    }
    trays_.resize(std::min(trays_.size(), kept));
}

qsizetype FigureItems::count() const {
    return qsizetype(kind_ == Kind::statusNotifier ? notifiers_.size() : trays_.size());
}

void FigureItems::show(const FigureIcon& icon, const QList<qsizetype>& redrawn) {
    const size_t wanted = size_t(icon.pictures() - 1);
    removeFrom(wanted);
    while (size_t(count()) < wanted) {
        add();
        setPicture(size_t(count()) - 1, icon);
    }
    for (qsizetype picture : redrawn) {
        if (picture > 0 && picture <= count()) setPicture(size_t(picture) - 1, icon);
    }
}

void FigureItems::setText(const QString& text) {
    text_ = text;
    for (const auto& notifier : notifiers_) notifier->setText(text);
    for (const auto& tray : trays_) tray->setToolTip(toolTipShown_ ? text : QString());
}

void FigureItems::setToolTipShown(bool shown) {
    toolTipShown_ = shown;
    for (const auto& notifier : notifiers_) notifier->setToolTipShown(shown);
    for (const auto& tray : trays_) tray->setToolTip(shown ? text_ : QString());
}

// Each item has an id of its own, so that a host that remembers items by id
// keeps them apart: the item's id with the figure's place after it. A
// notifier item gets a bus connection of its own, since hosts look for every
// item at the same object path.
void FigureItems::add() {
    const QString id = QString("%1.%2").arg(id_).arg(count() + 2);
    if (kind_ == Kind::statusNotifier) {
        static int connections = 0;
        const QString connection = QString("kelvora-figure-%1").arg(++connections);
        auto notifier = std::make_unique<StatusNotifierItem>(
            id, QList<QImage>(), QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection), &menu_);
        notifier->setText(text_);
        notifier->setToolTipShown(toolTipShown_);
        connect(notifier.get(), &StatusNotifierItem::activated, this,
                [this](QPoint at) { emit activated(QRect(at, QSize(1, 1))); });
        connect(notifier.get(), &StatusNotifierItem::menuRequested, &menu_, [this](QPoint at) { menu_.popup(at); });
        notifiers_.push_back(std::move(notifier));
        return;
    }
    auto tray = std::make_unique<QSystemTrayIcon>();
    tray->setToolTip(toolTipShown_ ? text_ : QString());
    tray->setContextMenu(&menu_);
    QSystemTrayIcon* shown = tray.get();
    connect(shown, &QSystemTrayIcon::activated, this, [this, shown](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) emit activated(shown->geometry());
    });
    trays_.push_back(std::move(tray));
}

void FigureItems::setPicture(size_t item, const FigureIcon& icon) {
    const qsizetype picture = qsizetype(item) + 1;
    if (kind_ == Kind::statusNotifier) {
        notifiers_[item]->setIcon(icon.images(picture));
        return;
    }
    trays_[item]->setIcon(icon.icon(picture));
    trays_[item]->show();
}

}  // namespace kelvora
