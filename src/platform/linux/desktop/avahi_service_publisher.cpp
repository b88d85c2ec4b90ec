#include "platform/linux/desktop/avahi_service_publisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include "platform/diagnostics.h"

namespace kelvora::platform {

namespace {

// Client and entry group live on the poll thread; their callbacks run there,
// and the owner touches them only before the thread starts or after it stops.
class AvahiAdvertisement final : public ServicePublisher::Advertisement {
public:
    AvahiAdvertisement(std::string name, std::string type, uint16_t port)
        : name_(std::move(name)), type_(std::move(type)), port_(port) {}

    ~AvahiAdvertisement() override {
        if (poll_) avahi_threaded_poll_stop(poll_);
        if (client_) avahi_client_free(client_);  // frees the group, which withdraws the service
        if (poll_) avahi_threaded_poll_free(poll_);
    }

    // False when there is no daemon (or no system bus) to talk to.
    bool begin() {
        poll_ = avahi_threaded_poll_new();
        if (!poll_) return false;
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), &onClientState, this, &error);
        if (!client_) return false;
        return avahi_threaded_poll_start(poll_) == 0;
    }

private:
    static void onClientState(AvahiClient* client, AvahiClientState state, void* self) {
        auto* ad = static_cast<AvahiAdvertisement*>(self);
        if (state == AVAHI_CLIENT_S_RUNNING) {
            ad->client_ = client;  // the first call comes from inside avahi_client_new
            ad->addService();
        } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
            if (ad->group_) avahi_entry_group_reset(ad->group_);
        } else if (state == AVAHI_CLIENT_FAILURE && client == ad->client_ &&
                   avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            ad->reconnect();
        }
    }

    // The daemon went away (a restart, an upgrade): a dead client never recovers,
    // so a new one waits for the daemon and publishes again once it runs.
    void reconnect() {
        avahi_client_free(client_);  // takes the group along
        client_ = nullptr;
        group_ = nullptr;
        int error = 0;
        AvahiClient* client =
            avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, &onClientState, this, &error);
        if (client) client_ = client;
    }

    static void onGroupState(AvahiEntryGroup*, AvahiEntryGroupState state, void* self) {
        if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            // Another host holds the name: take the next free one, as DNS-SD does.
            auto* ad = static_cast<AvahiAdvertisement*>(self);
            char* next = avahi_alternative_service_name(ad->name_.c_str());
            ad->name_ = next;
            avahi_free(next);
            ad->addService();
        }
    }

    void addService() {
        if (!group_) group_ = avahi_entry_group_new(client_, &onGroupState, this);
        if (!group_) return;
        avahi_entry_group_reset(group_);
        if (avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                          name_.c_str(), type_.c_str(), nullptr, nullptr, port_, nullptr) == 0) {
            avahi_entry_group_commit(group_);
        }
    }

    std::string name_;
    std::string type_;
    uint16_t port_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
};

}  // namespace

std::unique_ptr<ServicePublisher::Advertisement> AvahiServicePublisher::publish(const std::string& name,
                                                                                const std::string& type,
                                                                                uint16_t port) {
    auto ad = std::make_unique<AvahiAdvertisement>(name, type, port);
    if (!ad->begin()) {
        diagnostics::report(DiagnosticArea::link, [&] {
            return "LAN: avahi-daemon (or the system bus) is not reachable: " + type +
                   " is not advertised, so phones on the network do not find this computer";
        });
        return nullptr;
    }
    return ad;
}

ServicePublisher& systemServicePublisher() {
    static AvahiServicePublisher publisher;
    return publisher;
}

}  // namespace kelvora::platform
