#include "platform/linux/desktop/hostname_source.h"

#include <unistd.h>

#include <array>

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include "platform/utf8_text.h"

namespace kelvora::platform {

namespace {

constexpr const char* service = "org.freedesktop.hostname1";
constexpr const char* path = "/org/freedesktop/hostname1";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

QDBusMessage prettyNameRequest() {
    return QDBusMessage::createMethodCall(service, path, propertiesInterface, "Get")
           << QString(service) << QString("PrettyHostname");
}

}  // namespace

HostnameSource::HostnameSource(QDBusConnection bus, std::chrono::milliseconds firstReadBound, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    // Any sender: naming the service would make Qt look its owner up with a
    // blocking call. The signal's values are not taken, only its word that
    // they changed, so one from anyone else costs a read and nothing more.
    bus_.connect(QString(), path, propertiesInterface, "PropertiesChanged", {QString(service)}, QString(), this,
                 SLOT(onPropertiesChanged()));
    const QDBusMessage reply = bus_.call(prettyNameRequest(), QDBus::Block, int(firstReadBound.count()));
    if (const QDBusError error(reply); error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout) {
        readLater();  // hostnamed may be slow to start on demand
        return;
    }
    take(reply);
}

std::string HostnameSource::computerName() const {
    return prettyName_.isEmpty() ? hostName() : prettyName_.toStdString();
}

std::string HostnameSource::hostName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    return decodeUTF8Lossy(name.data());
}

void HostnameSource::onPropertiesChanged() { readLater(); }

void HostnameSource::readLater() {
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(prettyNameRequest()), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        take(finished->reply());
        finished->deleteLater();
    });
}

void HostnameSource::take(const QDBusMessage& reply) {
    // No hostnamed, or an answer that is not a string: no pretty name.
    const QList<QVariant> arguments = reply.arguments();
    const bool answered = reply.type() == QDBusMessage::ReplyMessage && arguments.size() == 1 &&
                          arguments.first().canConvert<QDBusVariant>();
    const QVariant value = answered ? arguments.first().value<QDBusVariant>().variant() : QVariant();
    prettyName_ = value.typeId() == QMetaType::QString ? value.toString() : QString();
}

}  // namespace kelvora::platform
