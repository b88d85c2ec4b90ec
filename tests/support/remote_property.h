#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariant>

#include "support/wait_for.h"

namespace kelvora::testing {

// Reads a D-Bus property without blocking the event loop, so an object that
// answers on this very thread can reply. Invalid when there is no answer.
inline QVariant remoteProperty(const QDBusConnection& bus, const QString& service, const QString& path,
                               const QString& interface, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    get << interface << name;
    QDBusPendingReply<QDBusVariant> reply = bus.asyncCall(get);
    waitFor([&] { return reply.isFinished(); });
    return reply.isValid() ? reply.value().variant() : QVariant();
}

}  // namespace kelvora::testing
