#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

// Finds the services of one DNS-SD type through the system's avahi-daemon.
struct ServiceBrowser {
    struct Service {
        std::string name;
        std::string address;
        uint16_t port = 0;

        auto operator<=>(const Service&) const = default;
    };

    ServiceBrowser() = delete;

    // Every resolved service of `type` the daemon knows of within `timeout`,
    // sorted, each once. Throws std::runtime_error when no daemon can be reached.
    static std::vector<Service> browse(const std::string& type, std::chrono::milliseconds timeout);
};

}  // namespace kelvora
