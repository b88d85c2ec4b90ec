/*
 * Holds one TCP connection to the Mac from construction to destruction. The constructor resolves
 * the host, takes the first address that connects and sends the hello; after that, each read feeds
 * the frame decoder, and every completed frame is opened with the key and parsed into a payload.
 * There is no reconnecting here: after a failure the caller drops the object and makes a new one.
 */
#include "tools/kelvora-phone/lan_link_connection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <netdb.h>

#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_hello.h"
#include "model/time_point.h"
#include "platform/utf8_text.h"

namespace kelvora {

namespace {

// Connects without blocking, so that a host that never answers costs
// connectTimeout and no more; the socket blocks again once connected.
int connectWithin(const addrinfo& address, std::chrono::milliseconds timeout) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0) return -1;
    bool connected = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // Writable only means that the attempt has ended, and a refused connection ends it too.
        // SO_ERROR tells which it was.
        connected = ::poll(&p, 1, int(timeout.count())) == 1 &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!connected || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, ByteView bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a connection closed by the other end an error here; otherwise SIGPIPE
        // would by default end the whole process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        // send may take only part of the bytes, so the view moves past those and the rest goes in
        // the next round.
        bytes = bytes.subspan(size_t(n));
    }
    return true;
}

}  // namespace

LanLinkConnection::LanLinkConnection(const std::string& host, const std::string& port, const SymmetricKey& key)
    : key_(key) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
        throw LanLinkFailure("cannot resolve " + host + ": " + gai_strerror(error));
    }
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, &::freeaddrinfo);
    // Each address gets the full time-out, so a host with three addresses that never answer takes
    // up to 15 s to fail.
    for (const addrinfo* a = found; a && fd_ < 0; a = a->ai_next) fd_ = connectWithin(*a, connectTimeout);
    if (fd_ < 0) throw LanLinkFailure("cannot connect to " + host + " port " + port);
    // Made only once connected, so that the time put into it does not age while addresses are
    // being tried.
    const Bytes hello = MacLinkFrameDecoder::frame(MacLinkHello::make(key_.bytes(), std::chrono::system_clock::now()));
    // The descriptor is closed by hand on failure, because the destructor does not run for a
    // constructor that throws.
    if (!sendAll(fd_, hello)) {
        ::close(fd_);
        throw LanLinkFailure("the Mac closed the connection before the hello");
    }
}

LanLinkConnection::~LanLinkConnection() { ::close(fd_); }

std::vector<MacPayload> LanLinkConnection::receive() {
    uint8_t chunk[16384];
    // Frames do not line up with reads: one of 40,000 bytes takes at least three, and the earlier
    // ones return no payload for it.
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
        // Refused or dropped, the Mac says not why: a wrong key, a clock far off,
        // a full house and a flood of other connections all look the same here.
        throw LanLinkFailure(receivedAny_ ? "the Mac closed the connection"
                                          : "the Mac closed the connection before sending a payload");
    }
    decoder_.append(ByteView(chunk, size_t(n)));
    std::vector<MacPayload> payloads;
    // One read may complete several frames, so the decoder is emptied before returning; the start
    // of a further frame stays in it for the next call.
    for (;;) {
        std::optional<Bytes> box;
        try {
            box = decoder_.next();
        } catch (const MacLinkFrameError&) {
            throw LanLinkFailure("the Mac sent a frame over 1,000,000 bytes");
        }
        if (!box) return payloads;
        try {
            payloads.push_back(MacPayload::fromJsonData(MacLinkCrypto::open(*box, key_)));
        } catch (const std::exception& e) {
            // Escaped because the default sink prints failures to a terminal.
            throw LanLinkFailure("a payload could not be read: " + platform::escapeForTerminal(e.what()));
        }
        // Set only once a payload has been opened and parsed, as the message on a closed
        // connection depends on it.
        receivedAny_ = true;
    }
}

std::string LanLinkConnection::line(const MacPayload& payload) {
    return formatIso8601(payload.snapshot.date) + "\t" + std::to_string(payload.history.size()) + " history points";
}

}  // namespace kelvora
