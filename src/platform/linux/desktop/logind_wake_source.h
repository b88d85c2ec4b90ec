#pragma once

#include <functional>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>

namespace kelvora::platform {

// logind's word that the machine woke: PrepareForSleep(false) from whoever
// owns org.freedesktop.login1 on the bus (a signal anyone else sends is
// ignored). It also tells whether logind is there at all, running or started
// by the bus on demand. Nothing here waits on the bus: the owner is asked
// for asynchronously and then followed as it changes.
class LogindWakeSource final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.login1";

    enum class Presence { unknown, present, absent };

    explicit LogindWakeSource(QDBusConnection bus, QObject* parent = nullptr);

    Presence presence() const;

signals:
    void woke();
    void presenceChanged();

private slots:
    void onPrepareForSleep(const QDBusMessage& signal);

private:
    void askBus(const QDBusMessage& call, const std::function<void(const QDBusMessage&)>& take);
    void setOwner(const QString& owner);
    void setActivatable(bool activatable);

    QDBusConnection bus_;
    QDBusServiceWatcher ownerWatch_;
    std::optional<QString> owner_;     // empty: no owner; unset: not known yet
    std::optional<bool> activatable_;  // unset: not known yet
};

}  // namespace kelvora::platform
