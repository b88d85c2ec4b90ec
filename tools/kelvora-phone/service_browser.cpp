/*
 * Runs one avahi browse on the calling thread until it is complete or the time is up. browse()
 * sets up the poll loop, and the callbacks run inside that loop, sharing one Browse on its stack
 * through the context pointer, so no lock is needed. onBrowse starts a resolver for each service
 * announced and onResolved stores the results. The loop ends when the listing is complete with no
 * resolver pending, on a browser failure or at the timeout; what was found by then is returned.
 */
#include "tools/kelvora-phone/service_browser.h"

#include <set>
#include <stdexcept>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/timeval.h>

namespace kelvora {

namespace {

struct Browse {
    AvahiSimplePoll* poll = nullptr;
    AvahiClient* client = nullptr;
    // The set both sorts and removes duplicates: a service resolved over two interfaces to the
    // same name, address and port is kept once.
    std::set<ServiceBrowser::Service> found;
    int resolving = 0;
    bool listed = false;  // the daemon has told all it knows for now

    void finishIfDone() {
        // Both conditions are needed, because the listing can be complete while resolvers still
        // run. With two services pending, the results bring resolving from 2 to 1 to 0, and only
        // the second one ends the loop.
        if (listed && resolving == 0) avahi_simple_poll_quit(poll);
    }
};

void onResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                const char*, const char*, const char*, const AvahiAddress* address, uint16_t port, AvahiStringList*,
                AvahiLookupResultFlags, void* context) {
    auto& browse = *static_cast<Browse*>(context);
    if (event == AVAHI_RESOLVER_FOUND && address) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        browse.found.insert({name, text, port});
    }
    // Reached on failure too, so a service that does not resolve cannot hold up the end. Freeing
    // the resolver stops further events from it, so it is counted down once.
    avahi_service_resolver_free(resolver);
    --browse.resolving;
    browse.finishIfDone();
}

void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
              const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* context) {
    auto& browse = *static_cast<Browse*>(context);
    switch (event) {
        case AVAHI_BROWSER_NEW:
            // Counted only when the resolver was created: without one, onResolved would never run
            // to count it down, and the loop would wait for the timeout.
            if (avahi_service_resolver_new(browse.client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                           AvahiLookupFlags(0), &onResolved, context)) {
                ++browse.resolving;
            }
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
            browse.listed = true;
            browse.finishIfDone();
            break;
        case AVAHI_BROWSER_FAILURE: avahi_simple_poll_quit(browse.poll); break;
        default: break;
    }
}

void onTimeout(AvahiTimeout*, void* context) { avahi_simple_poll_quit(static_cast<Browse*>(context)->poll); }

}  // namespace

std::vector<ServiceBrowser::Service> ServiceBrowser::browse(const std::string& type,
                                                            std::chrono::milliseconds timeout) {
    Browse browse;
    browse.poll = avahi_simple_poll_new();
    if (!browse.poll) throw std::runtime_error("cannot start the mDNS poll loop");
    int error = 0;
    browse.client = avahi_client_new(avahi_simple_poll_get(browse.poll), AvahiClientFlags(0), nullptr, nullptr, &error);
    if (!browse.client) {
        avahi_simple_poll_free(browse.poll);
        throw std::runtime_error(std::string("no mDNS daemon reachable: ") + avahi_strerror(error));
    }
    AvahiServiceBrowser* browser =
        avahi_service_browser_new(browse.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), nullptr,
                                  AvahiLookupFlags(0), &onBrowse, &browse);
    if (browser) {
        const AvahiPoll* api = avahi_simple_poll_get(browse.poll);
        timeval deadline{};
        avahi_elapse_time(&deadline, unsigned(timeout.count()), 0);
        api->timeout_new(api, &deadline, &onTimeout, &browse);
        avahi_simple_poll_loop(browse.poll);
    }
    avahi_client_free(browse.client);  // the browser and resolvers go with the client, the timeout with the poll
    avahi_simple_poll_free(browse.poll);
    // Thrown only after the client and the poll are freed, so this path releases them too.
    if (!browser) throw std::runtime_error("cannot browse for " + type);
    return {browse.found.begin(), browse.found.end()};
}

}  // namespace kelvora
