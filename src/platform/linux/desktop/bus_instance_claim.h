#pragma once

#include <memory>

#include <QDBusConnection>

#include "platform/linux/desktop/instance_claim.h"

namespace kelvora::platform {

// The instance as a well-known name on a bus. The holder serves one method,
// OpenPopover, at the name's object path; a call from another user is refused.
// The bus gives the name to one caller only, so two starts at once end with
// one holder.
class BusInstanceClaim final : public InstanceClaim {
    Q_OBJECT

public:
    // Outcome unguarded when the bus is not connected or refuses the name.
    BusInstanceClaim(QDBusConnection bus, const QString& name);
    ~BusInstanceClaim() override;

    // "app.kelvora.mac" → "/app/kelvora/mac", and its interface "app.kelvora.mac.Instance".
    static QString objectPath(const QString& name);
    static QString interfaceName(const QString& name);

private:
    class Endpoint;

    QDBusConnection bus_;
    QString name_;
    std::unique_ptr<Endpoint> endpoint_;
};

}  // namespace kelvora::platform
