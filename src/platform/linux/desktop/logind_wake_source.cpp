#include "platform/linux/desktop/logind_wake_source.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kelvora::platform {

namespace {

constexpr const char* busService = "org.freedesktop.DBus";
// A bus that does not answer this soon is taken as having no logind.
constexpr int busAnswerTimeoutMs = 5000;

QDBusMessage busCall(const QString& method) {
    return QDBusMessage::createMethodCall(busService, "/org/freedesktop/DBus", busService, method);
}

}  // namespace

LogindWakeSource::LogindWakeSource(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), ownerWatch_(service, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    if (!bus_.isConnected()) {
        owner_ = QString();
        activatable_ = false;
        return;
    }
    connect(&ownerWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { setOwner(newOwner); });
    // No sender in the match: naming the service would make Qt look its owner up with a blocking call.
    bus_.connect(QString(), "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                 SLOT(onPrepareForSleep(QDBusMessage)));
    askBus(busCall("GetNameOwner") << QString(service), [this](const QDBusMessage& reply) {
        // The error (NameHasNoOwner, or none in time) counts as no owner.
        const bool owned = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        setOwner(owned ? reply.arguments().first().toString() : QString());
    });
    askBus(busCall("ListActivatableNames"), [this](const QDBusMessage& reply) {
        setActivatable(reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                       reply.arguments().first().toStringList().contains(service));
    });
}

LogindWakeSource::Presence LogindWakeSource::presence() const {
    if (!owner_ || !activatable_) return Presence::unknown;
    return !owner_->isEmpty() || *activatable_ ? Presence::present : Presence::absent;
}

void LogindWakeSource::onPrepareForSleep(const QDBusMessage& signal) {
    if (!owner_ || owner_->isEmpty() || signal.service() != *owner_) return;
    const QList<QVariant> arguments = signal.arguments();
    // true says it is about to sleep; false, that it woke.
    if (arguments.size() == 1 && arguments.first().typeId() == QMetaType::Bool && !arguments.first().toBool())
        emit woke();
}

void LogindWakeSource::askBus(const QDBusMessage& call, const std::function<void(const QDBusMessage&)>& take) {
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(call, busAnswerTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [take](QDBusPendingCallWatcher* finished) {
        take(finished->reply());
        finished->deleteLater();
    });
}

void LogindWakeSource::setOwner(const QString& owner) {
    const Presence before = presence();
    owner_ = owner;
    if (presence() != before) emit presenceChanged();
}

void LogindWakeSource::setActivatable(bool activatable) {
    const Presence before = presence();
    activatable_ = activatable;
    if (presence() != before) emit presenceChanged();
}

}  // namespace kelvora::platform
