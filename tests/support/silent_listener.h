#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace kelvora::testing {

// A TCP port on 127.0.0.1 that takes connections and never says a word: the
// kernel completes each handshake from the backlog, nobody reads or writes.
// Made with listening = false, the port is bound but refuses every connection.
class SilentListener {
public:
    explicit SilentListener(bool listening = true) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (listening && ::listen(socket_, 64) != 0))
            throw std::runtime_error("cannot make a loopback listener");
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(socket_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    uint16_t port() const { return port_; }
    // For a server or a test built on it that answers a connection itself.
    int descriptor() const { return socket_; }

private:
    int socket_;
    uint16_t port_ = 0;
};

}  // namespace kelvora::testing
