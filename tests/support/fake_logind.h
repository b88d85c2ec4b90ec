#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "support/private_bus.h"

namespace kelvora::testing {

// A peer on a private bus that holds logind's name and says what logind says
// around a sleep. Everything it sends reaches every other peer in the order sent.
class FakeLogind {
public:
    explicit FakeLogind(PrivateBus& bus, const QString& peer = "logind") : connection_(bus.connect(peer)) {}

    bool start() { return connection_.registerService("org.freedesktop.login1"); }
    void stop() { connection_.unregisterService("org.freedesktop.login1"); }

    // true before the machine sleeps, false once it woke.
    void prepareForSleep(bool start) { prepareForSleepFrom(connection_, start); }

    // The same signal from any peer; it has reached the bus when this returns.
    static void prepareForSleepFrom(QDBusConnection& peer, bool start) {
        QDBusMessage signal =
            QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << start;
        peer.send(signal);
        peer.interface()->isServiceRegistered("org.freedesktop.DBus");  // the bus answers only after routing it
    }

private:
    QDBusConnection connection_;
};

}  // namespace kelvora::testing
