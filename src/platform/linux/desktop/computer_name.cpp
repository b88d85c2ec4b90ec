#include "platform/computer_name.h"

#include <QCoreApplication>

#include "platform/linux/desktop/hostname_source.h"

namespace kelvora::platform {

std::string computerName() {
    // Without an event loop nothing could keep the pretty name fresh.
    if (!QCoreApplication::instance()) return HostnameSource::hostName();
    // Made on first use and kept for the process's life: freed after the
    // application object, it would outlive the bus it listens to.
    static const HostnameSource* const source = new HostnameSource(QDBusConnection::systemBus());
    return source->computerName();
}

}  // namespace kelvora::platform
