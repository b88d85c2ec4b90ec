#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusServiceWatcher;

namespace kelvora {

class StatusNotifierAdaptor;

// The menu-bar item on desktops whose panel hosts status notifier items: an
// object exported over D-Bus whose label (the indicator label panels show
// beside the icon) and tooltip are the menu-bar text. Registers with the
// watcher, and again whenever a watcher appears.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    static constexpr auto watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr auto objectPath = "/StatusNotifierItem";

    StatusNotifierItem(const QString& id, const QImage& icon, QDBusConnection bus = QDBusConnection::sessionBus(),
                       QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Whether a watcher with a registered host runs on the bus.
    static bool hostAvailable(const QDBusConnection& bus);

    // False when the object or its name could not be put on the bus.
    bool exported() const { return exported_; }
    const QString& serviceName() const { return serviceName_; }
    const QString& text() const { return text_; }
    const QImage& icon() const { return icon_; }
    const QString& id() const { return id_; }

    void setText(const QString& text);

signals:
    // The user clicked the item; at is the click's screen position, as the host reports it.
    void activated(QPoint at);

private:
    friend class StatusNotifierAdaptor;

    void registerWithWatcher();

    QString id_;
    QImage icon_;
    QString text_;
    QDBusConnection bus_;
    QString serviceName_;
    bool exported_ = false;
    StatusNotifierAdaptor* adaptor_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
};

}  // namespace kelvora
