#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/wire/bytes.h"

namespace kelvora {

// What the uploader needs of a LAN server while a phone watches: start it,
// send every admitted client a payload, stop it. A stopped server is not
// started again.
class LANServer {
public:
    // Told the number of admitted clients whenever it may have changed, on the
    // server's own thread: the receiver hops to its own context.
    using ClientCountHandler = std::function<void(int)>;
    // Told where a phone on this network may connect ("address:port" each)
    // once the server listens, and nothing when it stops; on the server's thread.
    using EndpointsHandler = std::function<void(std::vector<std::string>)>;

    virtual ~LANServer() = default;

    // Before start.
    virtual void onEndpoints(EndpointsHandler handler) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void broadcast(Bytes bytes) = 0;
};

}  // namespace kelvora
