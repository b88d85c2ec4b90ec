#include "platform/linux/desktop/instance_claim.h"

#include <cstdlib>

#include <QDBusConnection>

#include "platform/linux/desktop/bus_instance_claim.h"
#include "platform/linux/desktop/socket_instance_claim.h"

namespace kelvora::platform {

std::unique_ptr<InstanceClaim> claimSessionInstance(const QString& bundleIdentifier) {
    auto onBus = std::make_unique<BusInstanceClaim>(QDBusConnection::sessionBus(), bundleIdentifier);
    if (onBus->outcome() != InstanceClaim::Outcome::unguarded) return onBus;
    // The runtime folder is the user's own and lives as long as the session.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') return onBus;
    return std::make_unique<SocketInstanceClaim>(std::filesystem::path(runtime) / "kelvora");
}

}  // namespace kelvora::platform
