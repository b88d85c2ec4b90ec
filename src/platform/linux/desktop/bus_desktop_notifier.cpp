/*
 * Shows desktop notices over D-Bus without blocking the caller. A notice takes two asynchronous
 * calls: show asks the service for its capabilities, and the reply decides how notify sends the
 * body. The ID that comes back is kept by tag in lastIDs_, which serves two ends: the tag's next
 * notice replaces the old one, and a click reported by the service is recognised as belonging to
 * this program.
 */
#include "platform/linux/desktop/bus_desktop_notifier.h"

#include <QDBusPendingCallWatcher>
#include <QVariantMap>

#include "build_info.h"

namespace kelvora::platform {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
constexpr const char* defaultAction = "default";
// A service that does not answer this soon is taken as none.
constexpr int answerTimeoutMs = 5000;
// The notice stays as long as the desktop keeps notices by default.
constexpr int32_t serverChosenTimeout = -1;
constexpr uint8_t normalUrgency = 1;
constexpr uint8_t criticalUrgency = 2;

// The name the desktop entry and the installed icon carry.
QString applicationID() { return QString(build_info::productIdentifier) + ".mac"; }

}  // namespace

// Without a connected bus no signal is subscribed to, and show logs each notice as not shown.
BusDesktopNotifier::BusDesktopNotifier(QDBusConnection bus, std::shared_ptr<Logger> log, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), log_(std::move(log)) {
    // No sender in the match: naming the service would make Qt look its owner up with a blocking call.
    if (bus_.isConnected())
        bus_.connect(QString(), path, interface, "ActionInvoked", this, SLOT(onActionInvoked(QDBusMessage)));
}

void BusDesktopNotifier::show(const DesktopNotification& notification) {
    if (!bus_.isConnected()) {
        log_->error("no session bus; not shown: " + notification.summary);
        return;
    }
    // Asked at every notice: they are minutes apart, and the service may have been replaced meanwhile.
    const QDBusMessage ask = QDBusMessage::createMethodCall(service, path, interface, "GetCapabilities");
    // The watcher is a child of this object, so destroying the notifier drops a pending answer.
    // The lambda holds its own copy of the notification because the reply arrives after show has
    // returned.
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(ask, answerTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher* finished) {
        const QDBusMessage reply = finished->reply();
        finished->deleteLater();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            shown(notification.tag, reply, notification.summary);
            return;
        }
        // A reply without arguments yields an empty list here, and the body then goes out as plain
        // text.
        const QStringList capabilities = reply.arguments().value(0).toStringList();
        notify(notification, capabilities.contains("body-markup"));
    });
}

void BusDesktopNotifier::notify(const DesktopNotification& notification, bool markup) {
    const auto last = lastIDs_.find(notification.tag);
    QVariantMap hints;
    // fromValue keeps the uint8_t type, so the urgency travels as a D-Bus byte, the type the
    // notification specification sets for this hint; an int would be sent as a 32-bit integer.
    hints.insert("urgency", QVariant::fromValue(notification.critical ? criticalUrgency : normalUrgency));
    hints.insert("desktop-entry", applicationID());
    const QString body = QString::fromStdString(notification.body);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    // The arguments are marshalled by their C++ types, hence the uint32_t for the replaced ID. 0
    // replaces nothing: a tag's first notice sends 0, and if the service answers 7, the tag's next
    // one sends 7. Actions are pairs of key and label, here "default" and the app name.
    call << QString(appName) << uint32_t(last == lastIDs_.end() ? 0 : last->second) << applicationID()
         << QString::fromStdString(notification.summary) << (markup ? body.toHtmlEscaped() : body)
         << QStringList{defaultAction, appName} << hints << serverChosenTimeout;
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(call, answerTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, tag = notification.tag, summary = notification.summary](QDBusPendingCallWatcher* finished) {
                shown(tag, finished->reply(), summary);
                finished->deleteLater();
            });
}

void BusDesktopNotifier::shown(const std::string& tag, const QDBusMessage& reply, const std::string& summary) {
    // Failed calls of both stages end here too. They leave the tag's earlier ID in place and are
    // logged with the D-Bus error name.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        lastIDs_[tag] = reply.arguments().first().toUInt();
        return;
    }
    log_->error("no notification service (" + reply.errorName().toStdString() + "); not shown: " + summary);
}

void BusDesktopNotifier::onActionInvoked(const QDBusMessage& signal) {
    const QList<QVariant> arguments = signal.arguments();
    // The signal carries the notice's ID and the action's key; another shape or another action is
    // ignored.
    if (arguments.size() != 2 || arguments[1].toString() != defaultAction) return;
    const uint32_t id = arguments[0].toUInt();
    // Other programs' notices raise the same signal.
    for (const auto& [tag, shownID] : lastIDs_) {
        if (shownID == id) {
            if (opened_) opened_();
            return;
        }
    }
}

std::unique_ptr<DesktopNotifier> sessionDesktopNotifier(std::shared_ptr<Logger> log) {
    return std::make_unique<BusDesktopNotifier>(QDBusConnection::sessionBus(), std::move(log));
}

}  // namespace kelvora::platform
