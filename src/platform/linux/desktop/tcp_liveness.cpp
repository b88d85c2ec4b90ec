#include "platform/tcp_liveness.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kelvora::platform {

namespace {

void setOption(intptr_t socket, int level, int name, int value) {
    (void)::setsockopt(int(socket), level, name, &value, sizeof value);
}

}  // namespace

void dropWhenUnresponsive(intptr_t socket, const TcpLiveness& liveness) {
    setOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, int(liveness.idle.count()));
    setOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, int(liveness.probeInterval.count()));
    setOption(socket, IPPROTO_TCP, TCP_KEEPCNT, liveness.probes);
    // Also ends the keepalive probing once this much time has passed unanswered,
    // and covers sent data that is never acknowledged.
    setOption(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, int(liveness.unacknowledgedLimit.count()));
}

}  // namespace kelvora::platform
