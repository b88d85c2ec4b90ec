#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusServiceWatcher;
class QMenu;

namespace kelvora {

class DBusMenu;
class StatusNotifierAdaptor;

// The menu-bar item on desktops whose panel hosts status notifier items: an
// object exported over D-Bus whose label (the indicator label some panels show
// beside the icon) and tooltip are the menu-bar text, and whose icon is given
// as pixmaps in several sizes. Its menu, when it has one, is offered to the
// host over the desktop's menu protocol, for the host to show on a right
// click. Registers with the watcher, and again whenever a watcher appears.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    static constexpr auto watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr auto objectPath = "/StatusNotifierItem";
    static constexpr auto menuPath = "/MenuBar";

    // The menu is not taken: it must outlive the item.
    StatusNotifierItem(const QString& id, const QList<QImage>& icon,
                       QDBusConnection bus = QDBusConnection::sessionBus(), QMenu* menu = nullptr,
                       QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Whether a watcher with a registered host runs on the bus.
    static bool hostAvailable(const QDBusConnection& bus);
    // Whether the host draws the label beside the icon. Only the indicator
    // services (Ayatana, and the shell extension that serves them on GNOME)
    // do; other hosts (xfce4-panel, Plasma, most docks) ignore it.
    static bool hostShowsLabels(const QDBusConnection& bus);

    // False when the object or its name could not be put on the bus.
    bool exported() const { return exported_; }
    const QString& serviceName() const { return serviceName_; }
    QString connectionName() const { return bus_.name(); }
    const QString& text() const { return text_; }
    const QList<QImage>& icon() const { return icon_; }
    const QString& id() const { return id_; }

    void setText(const QString& text);
    // With false the host is given an empty tooltip and title, so that no tooltip covers what the item opened.
    void setToolTipShown(bool shown);
    // Tells the host to fetch the icon again; call it only for a new picture.
    void setIcon(const QList<QImage>& icon);

signals:
    // The user clicked the item; at is the click's screen position, as the host reports it.
    void activated(QPoint at);
    // The host asks the item to show its menu at that screen position itself.
    void menuRequested(QPoint at);

private:
    friend class StatusNotifierAdaptor;

    void registerWithWatcher();

    QString id_;
    QList<QImage> icon_;
    QString text_;
    QDBusConnection bus_;
    QString serviceName_;
    bool exported_ = false;
    bool toolTipShown_ = true;
    DBusMenu* menu_ = nullptr;
    StatusNotifierAdaptor* adaptor_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
};

}  // namespace kelvora
