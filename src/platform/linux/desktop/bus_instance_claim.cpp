/*
 * Lets one instance per user hold a name on the session bus, and lets a later one ask the holder
 * to open instead. The constructor does all the work: it serves an object, tries to take the name
 * and, when another process has it, calls the open method there and waits for the answer. outcome_
 * records how that went. On the holder's side, Endpoint receives the call and passes it on as the
 * claim's openRequested signal.
 */
#include "platform/linux/desktop/bus_instance_claim.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMetaObject>

#include "platform/diagnostics.h"

namespace kelvora::platform {

namespace {

constexpr const char* openMethod = "OpenPopover";
constexpr int answerTimeoutMs = 5000;

// The name with every character that an object path or interface element may not hold made "_".
QString elementSafe(const QString& name) {
    QString safe = name;
    // The check against 128 is needed because isLetterOrNumber also accepts letters such as "é",
    // which D-Bus does not allow in these names.
    for (QChar& c : safe)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_' && c != '.') c = '_';
    return safe;
}

}  // namespace

class BusInstanceClaim::Endpoint final : public QDBusVirtualObject {
public:
    Endpoint(BusInstanceClaim& claim, QString interface) : claim_(claim), interface_(std::move(interface)) {}

    QString introspect(const QString&) const override {
        return "<interface name=\"" + interface_ + "\"><method name=\"" + openMethod + "\"/></interface>";
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // A call may leave out its interface, so an empty one is accepted. Returning false tells
        // QtDBus that the message was not handled here.
        if (message.type() != QDBusMessage::MethodCallMessage || message.member() != openMethod ||
            (!message.interface().isEmpty() && message.interface() != interface_))
            return false;
        // The bus itself reports the sender's user ID, so the check does not rest on anything the
        // caller wrote in the message. A failed lookup is refused as well.
        const auto sender = connection.interface()->serviceUid(message.service());
        if (!sender.isValid() || sender.value() != ::geteuid()) {
            connection.send(message.createErrorReply(QDBusError::AccessDenied, "not this user's instance"));
            return true;
        }
        // The reply goes out before the signal is raised, and the signal is queued, so slow work
        // in a connected slot does not use up the caller's wait of answerTimeoutMs.
        connection.send(message.createReply());
        QMetaObject::invokeMethod(
            &claim_, [this] { emit claim_.openRequested(); }, Qt::QueuedConnection);
        return true;
    }

private:
    BusInstanceClaim& claim_;
    QString interface_;
};

// "org.my-app" becomes "/org/my_app" here, while interfaceName keeps the dots and gives
// "org.my_app.Instance".
QString BusInstanceClaim::objectPath(const QString& name) { return "/" + elementSafe(name).replace('.', '/'); }

QString BusInstanceClaim::interfaceName(const QString& name) { return elementSafe(name) + ".Instance"; }

BusInstanceClaim::BusInstanceClaim(QDBusConnection bus, const QString& name) : bus_(std::move(bus)), name_(name) {
    if (!bus_.isConnected() || !bus_.interface()) return;
    // Served before the name is taken, so whoever sees the name can call at once.
    endpoint_ = std::make_unique<Endpoint>(*this, interfaceName(name));
    if (!bus_.registerVirtualObject(objectPath(name), endpoint_.get())) {
        endpoint_.reset();
        return;
    }
    const auto taken = bus_.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    if (taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered) {
        outcome_ = Outcome::claimed;
        return;
    }
    // The connection still points at the endpoint, so it is unregistered before being destroyed.
    bus_.unregisterObject(objectPath(name));
    endpoint_.reset();
    if (!taken.isValid()) {
        diagnostics::report(DiagnosticArea::platform, [&] {
            return "instance: the session bus refused the name " + name.toStdString() + ": " +
                   taken.error().message().toStdString();
        });
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(name, objectPath(name), interfaceName(name), openMethod);
    const QDBusMessage answer = bus_.call(call, QDBus::Block, answerTimeoutMs);
    // An error reply counts as holderSilent just as a timeout does.
    outcome_ = answer.type() == QDBusMessage::ReplyMessage ? Outcome::handedOver : Outcome::holderSilent;
}

BusInstanceClaim::~BusInstanceClaim() {
    // In the other outcomes the constructor has already withdrawn the object. The name goes before
    // the object, the reverse of the order in which they were set up, so the name is not left
    // pointing at nothing.
    if (outcome_ != Outcome::claimed) return;
    bus_.interface()->unregisterService(name_);
    bus_.unregisterObject(objectPath(name_));
}

}  // namespace kelvora::platform
