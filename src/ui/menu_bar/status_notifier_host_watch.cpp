/*
 * Keeps one flag, whether a notifier host is present, and signals when it flips. The constructor
 * subscribes to the bus and reads the first value with a blocking call; from then on each event
 * leads to ask(), whose reply arrives later and ends in answer(). A counter shared by the
 * questions and the owner handler discards outdated replies.
 */
#include "ui/menu_bar/status_notifier_host_watch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "ui/menu_bar/status_notifier_item.h"

namespace kelvora {

namespace {
constexpr auto watcherPath = "/StatusNotifierWatcher";
constexpr auto watcherInterface = "org.kde.StatusNotifierWatcher";
}  // namespace

StatusNotifierHostWatch::StatusNotifierHostWatch(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // Without a bus nothing is subscribed, so the flag stays false and changed() is not emitted.
    if (!bus_.isConnected()) return;
    auto* owner = new QDBusServiceWatcher(StatusNotifierItem::watcherService, bus_,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    ++asked_;  // an answer still on its way is from the watcher that left
                    answer(false);
                } else {
                    ask();
                }
            });
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        // The bus connects to a slot by its name, so ask() must stay declared as a slot.
        bus_.connect(StatusNotifierItem::watcherService, watcherPath, watcherInterface, signal, this, SLOT(ask()));
    }
    // Read after subscribing, so that a change during the wait still leads to ask().
    hostPresent_ = StatusNotifierItem::hostAvailable(bus_);
}

void StatusNotifierHostWatch::ask() {
    QDBusMessage get = QDBusMessage::createMethodCall(StatusNotifierItem::watcherService, watcherPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << watcherInterface << "IsStatusNotifierHostRegistered";
    const quint64 question = ++asked_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(get, 2000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // After question 4 is sent, asked_ is 4 and a late reply to question 3 is dropped.
        if (question != asked_) return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error, or no reply within 2000 ms, counts as no host.
        answer(reply.isValid() && reply.value().variant().toBool());
    });
}

void StatusNotifierHostWatch::answer(bool hostPresent) {
    if (hostPresent == hostPresent_) return;
    hostPresent_ = hostPresent;
    emit changed();
}

}  // namespace kelvora
