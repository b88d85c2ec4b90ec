/*
 * Lets one process at a time hold a claim on a folder, and lets later starts ask that holder to
 * open. A file lock decides who holds it; a Unix socket carries the request and the answer. The
 * constructor does the whole negotiation: the winner of the lock listens and later answers in
 * serve from the Qt event loop, while a loser blocks in askHolder and records how that went. The
 * lock must come before the socket, since only its holder may remove and bind the socket file.
 */
#include "platform/linux/desktop/socket_instance_claim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "platform/diagnostics.h"
#include "platform/linux/files/private_folder.h"

namespace kelvora::platform {

namespace {

using namespace std::chrono_literals;

constexpr char request[] = "open\n";
constexpr char answer[] = "ok\n";
// A holder that has just taken the lock may not listen yet.
constexpr auto holderStartsWithin = 3s;
constexpr int answerTimeoutMs = 3000;

bool addressOf(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The terminating NUL must fit too: with the 108 bytes Linux gives sun_path, 107 characters
    // pass and 108 are refused.
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

void refuse(const std::filesystem::path& folder, const char* why) {
    diagnostics::report(DiagnosticArea::platform, [&] {
        return "instance: " + folder.string() + " " + why + "; a second start is not prevented";
    });
}

}  // namespace

SocketInstanceClaim::SocketInstanceClaim(std::filesystem::path folder, uid_t acceptedUser)
    : folder_(std::move(folder)), acceptedUser_(acceptedUser) {
    if (!safeFolder()) return;
    lock_ = ::open((folder_ / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ < 0) {
        refuse(folder_, "holds no lock file that can be opened");
        return;
    }
    // The kernel drops this lock when the holder's descriptor is gone, even after a crash, so the
    // lock file can stay on disk without blocking the next start.
    if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) {
        if (listen()) outcome_ = Outcome::claimed;
        return;
    }
    ::close(lock_);
    // Keeps the destructor from closing a descriptor number that may by then belong to something
    // else.
    lock_ = -1;
    outcome_ = askHolder() ? Outcome::handedOver : Outcome::holderSilent;
}

SocketInstanceClaim::~SocketInstanceClaim() {
    if (server_) {
        server_->close();
        ::unlink(socketPath().c_str());  // while the lock is still held: the next holder's socket is never touched
    }
    if (lock_ >= 0) ::close(lock_);
}

bool SocketInstanceClaim::safeFolder() {
    const auto refusal = privateFolderRefusal(folder_, MissingFolder::make);
    if (refusal) refuse(folder_, refusal->c_str());
    return !refusal;
}

bool SocketInstanceClaim::listen() {
    sockaddr_un address{};
    if (!addressOf(socketPath(), address)) {
        refuse(folder_, "is too long a path for a socket");
        return false;
    }
    // Left by a holder that crashed: the lock is ours, so no one else listens there.
    ::unlink(socketPath().c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The mode is narrowed between bind and listen: connections are refused until listen, so none
    // gets in under the mode the umask gave the socket file.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath().c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        refuse(folder_, "takes no socket");
        return false;
    }
    server_ = new QLocalServer(this);
    if (!server_->listen(fd)) {
        ::close(fd);
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) serve(peer);
    });
    return true;
}

void SocketInstanceClaim::serve(QLocalSocket* peer) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel recorded these credentials when the peer connected, so the user id does not rest
    // on anything the peer sends.
    if (::getsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.uid != acceptedUser_) {
        peer->abort();
        peer->deleteLater();
        return;
    }
    // A peer that never finishes its request is dropped.
    QTimer::singleShot(answerTimeoutMs, peer, [peer] { peer->abort(); });
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        // A request may arrive in pieces: after "ope" this returns and leaves the bytes buffered,
        // and the signal for "n\n" finds all five.
        if (peer->bytesAvailable() < qint64(sizeof request - 1)) return;
        const QByteArray received = peer->read(sizeof request - 1);
        if (received == request) {
            // Answered and flushed before the signal, so a slow openRequested handler does not
            // keep the other process waiting.
            peer->write(answer);
            peer->flush();
            emit openRequested();
        }
        peer->disconnectFromServer();
    });
}

bool SocketInstanceClaim::askHolder() const {
    sockaddr_un address{};
    if (!addressOf(socketPath(), address)) return false;
    const auto giveUp = std::chrono::steady_clock::now() + holderStartsWithin;
    // Only a failed connect is tried again, on a fresh socket every 50 ms; once connected, the
    // single exchange decides the result.
    while (true) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            char received[sizeof answer] = {};
            pollfd readable{fd, POLLIN, 0};
            const bool answered =
                ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == ssize_t(sizeof request - 1) &&
                ::poll(&readable, 1, answerTimeoutMs) == 1 &&
                ::recv(fd, received, sizeof answer - 1, MSG_WAITALL) == ssize_t(sizeof answer - 1) &&
                std::strcmp(received, answer) == 0;
            ::close(fd);
            return answered;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(50ms);
    }
}

}  // namespace kelvora::platform
