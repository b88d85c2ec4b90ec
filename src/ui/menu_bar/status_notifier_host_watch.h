#pragma once

#include <QDBusConnection>
#include <QObject>

namespace kelvora {

// Whether a status notifier host is there to show items, followed as panels
// come and go: the watcher's name changing owner, and the watcher telling
// that a host registered or left, each bring a fresh answer from the watcher.
class StatusNotifierHostWatch : public QObject {
    Q_OBJECT

public:
    explicit StatusNotifierHostWatch(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // As the watcher last answered; asked once, and waited for, when made.
    bool hostPresent() const { return hostPresent_; }

signals:
    // A host appeared or went away.
    void changed();

private slots:
    void ask();

private:
    void answer(bool hostPresent);

    QDBusConnection bus_;
    bool hostPresent_ = false;
    // Only the newest question's answer counts.
    quint64 asked_ = 0;
};

}  // namespace kelvora
