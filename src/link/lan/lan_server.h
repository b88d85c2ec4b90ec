#pragma once

#include <functional>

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

    virtual ~LANServer() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void broadcast(Bytes bytes) = 0;
};

}  // namespace kelvora
