#pragma once

#include "platform/service_publisher.h"

namespace kelvora::platform {

// Publishes through the system's avahi-daemon over D-Bus. Each advertisement
// runs its own Avahi client on a poll thread of its own.
class AvahiServicePublisher final : public ServicePublisher {
public:
    std::unique_ptr<Advertisement> publish(const std::string& name, const std::string& type, uint16_t port) override;
};

}  // namespace kelvora::platform
