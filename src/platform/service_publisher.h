#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelvora::platform {

// DNS-SD (Bonjour) advertisement of services offered by this host.
class ServicePublisher {
public:
    // One published service; destroying it withdraws the advertisement.
    class Advertisement {
    public:
        virtual ~Advertisement() = default;
    };

    virtual ~ServicePublisher() = default;

    // Advertises `name` of `type` (e.g. "_x._tcp") on `port` in the default
    // domain, without a TXT record. Where no responder runs, nothing is
    // advertised and nothing is reported: the caller serves just the same.
    virtual std::unique_ptr<Advertisement> publish(const std::string& name, const std::string& type, uint16_t port) = 0;
};

// The system's DNS-SD responder.
ServicePublisher& systemServicePublisher();

}  // namespace kelvora::platform
