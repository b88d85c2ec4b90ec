#pragma once

#include <chrono>
#include <cstdint>

namespace kelvora::platform {

// How soon a TCP connection whose peer has stopped answering is given up:
// after `idle` without traffic the kernel probes every `probeInterval`, and
// once `unacknowledgedLimit` has passed without an answer to probes or to sent
// data, it drops the connection and frees what was still unsent.
struct TcpLiveness {
    std::chrono::seconds idle;
    std::chrono::seconds probeInterval;
    int probes;  // unanswered probes that end it where the limit below is not kept
    std::chrono::milliseconds unacknowledgedLimit;
};

// Arms keepalive probes and the unacknowledged-data limit on a connected TCP
// socket. Best effort: a socket that refuses them keeps working without.
void dropWhenUnresponsive(intptr_t socket, const TcpLiveness& liveness);

}  // namespace kelvora::platform
