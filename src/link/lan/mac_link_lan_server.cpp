/*
 * Listens for phones on a thread of its own, admits those whose first frame is a valid hello made
 * with the shared key, and sends admitted ones sealed payloads. The public methods only post work
 * to that thread, where Core does it, so its state needs no lock; the port number is shared as an
 * atomic. A connection passes from accept through receive and handleFrames to admit, and leaves
 * through remove or stopNow. The endpoints handler must be set before start, because the addresses
 * are reported once, when listening begins.
 */
#include "link/lan/mac_link_lan_server.h"

#include <map>
#include <optional>

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "build_info.h"
#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_frame_decoder.h"
#include "link/wire/mac_link_hello.h"
#include "link/wire/mac_link_hello_replay_guard.h"
#include "platform/diagnostics.h"
#include "platform/scheduler.h"
#include "platform/service_publisher.h"

namespace kelvora {

namespace {

// The addresses of the interfaces that are up, as a phone on the same network
// types them: IPv4 first, then IPv6 beyond the link, each with the port.
std::vector<std::string> endpoints(uint16_t port) {
    std::vector<std::string> v4;
    std::vector<std::string> v6;
    const QString suffix = QStringLiteral(":") + QString::number(port);
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        // An interface can be enabled and still have no working connection, so both flags are
        // required.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                v4.push_back((address.toString() + suffix).toStdString());
            } else if (address.protocol() == QAbstractSocket::IPv6Protocol && !address.isLinkLocal()) {
                // The brackets keep the port's colon apart from those of the address. Link-local
                // addresses are left out because they need a scope that only the connecting device
                // can name.
                v6.push_back(("[" + address.toString() + "]" + suffix).toStdString());
            }
        }
    }
    v4.insert(v4.end(), v6.begin(), v6.end());
    return v4;
}

// Sockets and the listener may be dropped from inside their own signals, so
// they go through the event loop rather than being deleted on the spot.
struct DeleteLater {
    void operator()(QObject* object) const {
        // Deletion waits for the event loop, so the signals are cut now to keep callbacks from
        // arriving in between.
        object->disconnect();
        object->deleteLater();
    }
};

// A phone that stops reading must not make the server buffer payloads without
// end; while this much is still unsent, it misses broadcasts.
constexpr qint64 maxUnsentBytes = 1 << 20;

static_assert(MacLinkLANServer::admittedLiveness.unacknowledgedLimit < std::chrono::minutes(1),
              "a vanished phone gives up its place within a minute");

// Connections the kernel completes while the server is busy wait here; a
// flood of strangers must not make a phone's connection attempt be dropped.
constexpr int listenBacklog = 256;

// The peer's address, an IPv4 one also when it reached an IPv6 socket.
QString sourceAddress(const QTcpSocket& socket) {
    // The listener takes both IP versions on one socket, where an IPv4 peer can appear as a mapped
    // IPv6 address. Reducing it to plain IPv4 makes all connections of one phone count under the
    // same source.
    const QHostAddress peer = socket.peerAddress();
    bool isIPv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : peer.toString();
}

}  // namespace

// One accepted connection, waiting until its hello is verified and admitted afterwards. The map in
// Core owns it through a shared_ptr, while callbacks hold weak pointers, so a late callback cannot
// revive a removed client.
class MacLinkLANServer::Client {
public:
    Client(QTcpSocket* socket, uint64_t arrival)
        : connection(socket), source(sourceAddress(*socket)), arrival(arrival) {}
    // abort() closes at once and discards unsent bytes, so payloads still queued for this phone
    // are lost.
    ~Client() {
        helloDeadline.cancel();
        connection->disconnect();  // no removal callbacks for a client already gone
        connection->abort();
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::unique_ptr<QTcpSocket, DeleteLater> connection;
    const QString source;
    const uint64_t arrival;  // order of acceptance
    // Keeps an incomplete frame between reads.
    MacLinkFrameDecoder decoder;
    bool authenticated = false;
    platform::ScheduledWork helloDeadline;
};

// The server's state; every member function runs on the server's thread.
class MacLinkLANServer::Core : public std::enable_shared_from_this<Core> {
public:
    Core(std::string macID, const SymmetricKey& key, ClientCountHandler onClientCount, platform::Scheduler& scheduler,
         platform::ServicePublisher& publisher, platform::TcpLiveness liveness,
         std::shared_ptr<std::atomic<uint16_t>> port)
        : macID_(std::move(macID)),
          key_(key),
          onClientCount_(std::move(onClientCount)),
          scheduler_(scheduler),
          publisher_(publisher),
          liveness_(liveness),
          port_(std::move(port)) {}

    // The outer object shares this value, so it must read 0 once the listener is gone.
    ~Core() { port_->store(0); }

    void onEndpoints(EndpointsHandler handler) { onEndpoints_ = std::move(handler); }
    void startListening();
    void stopNow();
    void sendToAll(const Bytes& bytes);

private:
    void accept(QTcpSocket* socket);
    // Closes the longest-waiting connection when a newcomer from `source`
    // would pass a bound on waiting connections.
    void makeRoomToWait(const QString& source);
    void receive(const std::shared_ptr<Client>& client);
    // False once the client has been removed.
    bool handleFrames(Client& client);
    // False when the client was refused (and removed).
    bool admit(Client& client, const Bytes& hello);
    void remove(Client* client);
    size_t admittedCount() const;
    void reportCount();

    std::string macID_;
    SymmetricKey key_;
    ClientCountHandler onClientCount_;
    EndpointsHandler onEndpoints_;
    platform::Scheduler& scheduler_;
    platform::ServicePublisher& publisher_;
    const platform::TcpLiveness liveness_;
    std::shared_ptr<std::atomic<uint16_t>> port_;
    // Belongs to the server and not to a client, so a hello used on one connection is refused on
    // another.
    MacLinkHelloReplayGuard replayGuard_;
    uint64_t arrivals_ = 0;

    std::unique_ptr<QTcpServer, DeleteLater> listener_;
    std::unique_ptr<platform::ServicePublisher::Advertisement> advertisement_;
    // Being in this map is what makes a client current; code that may have removed one checks here
    // before going on.
    std::map<Client*, std::shared_ptr<Client>> clients_;
};

void MacLinkLANServer::Core::startListening() {
    // A second start while listening does nothing.
    if (listener_) return;
    std::unique_ptr<QTcpServer, DeleteLater> listener(new QTcpServer);
    listener->setListenBacklogSize(listenBacklog);
    // Port 0 lets the system choose a free port, so the number is known only after listen
    // succeeds. On failure listener_ stays empty and nothing is advertised or reported to the
    // endpoints handler.
    if (!listener->listen(QHostAddress::Any, 0)) {
        platform::diagnostics::report(platform::DiagnosticArea::link, [&] {
            return "LAN: cannot listen for phones (" + listener->errorString().toStdString() +
                   "): phones use the cloud";
        });
        return;
    }

    // Core owns the listener, which owns these lambdas; a strong pointer in them would form a
    // cycle and keep Core alive.
    const std::weak_ptr<Core> weak = weak_from_this();
    QTcpServer* raw = listener.get();
    QObject::connect(raw, &QTcpServer::newConnection, raw, [weak, raw] {
        // One signal may stand for several pending connections, so the queue is drained.
        while (auto core = weak.lock()) {
            QTcpSocket* socket = raw->nextPendingConnection();
            if (!socket) break;
            core->accept(socket);
        }
    });
    QObject::connect(raw, &QTcpServer::acceptError, raw, [weak] {
        // An accept error stops the whole server, admitted phones included. It runs inside the
        // listener's own signal, which is one reason its deletion is deferred.
        if (auto core = weak.lock()) core->stopNow();
    });

    listener_ = std::move(listener);
    // Stored before the advertisement and the endpoints report, so whoever reacts to those already
    // finds the port set.
    port_->store(listener_->serverPort());
    advertisement_ = publisher_.publish(macID_, serviceType, listener_->serverPort());
    if (onEndpoints_) onEndpoints_(endpoints(listener_->serverPort()));
}

void MacLinkLANServer::Core::stopNow() {
    // An empty list is reported only if the server was listening; the zero count at the end is
    // reported in either case.
    if (listener_ && onEndpoints_) onEndpoints_({});
    advertisement_.reset();
    if (listener_) listener_->close();
    // Accepted sockets are Qt children of the listener. Deleting it on the spot would destroy
    // sockets that clients_ still owns; the deferred deletion lets the clients below close first.
    listener_.reset();
    port_->store(0);
    {
        // The map is emptied before the clients are destroyed, so anything that looks during their
        // teardown finds no client.
        const auto closing = std::move(clients_);
        clients_.clear();
    }
    onClientCount_(0);
}

void MacLinkLANServer::Core::accept(QTcpSocket* socket) {
    if (admittedCount() >= maxAdmitted) {  // no place to admit it to
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto client = std::make_shared<Client>(socket, ++arrivals_);
    // Done before the newcomer is added, so it can never be the one removed.
    makeRoomToWait(client->source);
    clients_.emplace(client.get(), client);

    const std::weak_ptr<Core> weak = weak_from_this();
    const std::weak_ptr<Client> weakClient = client;
    // The socket owns these callbacks and the client owns the socket, so both pointers are weak.
    // An error and a disconnect may both report the same loss; the second finds nothing to remove.
    const auto dropped = [weak, weakClient] {
        auto core = weak.lock();
        auto c = weakClient.lock();
        if (core && c) core->remove(c.get());
    };
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, dropped);
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, dropped);
    QObject::connect(socket, &QIODevice::readyRead, socket, [weak, weakClient] {
        auto core = weak.lock();
        auto c = weakClient.lock();
        if (core && c) core->receive(c);
    });
    // Limits what Qt buffers, so a peer that sends too fast is held back by TCP instead of filling
    // memory.
    socket->setReadBufferSize(maxReadLength);

    // A connection without an accepted hello by the deadline is removed. The check of
    // authenticated protects a phone whose deadline fires although it was admitted.
    client->helloDeadline = scheduler_.schedule(helloTimeout, std::chrono::nanoseconds(0), [weak, weakClient] {
        auto core = weak.lock();
        auto c = weakClient.lock();
        if (core && c && !c->authenticated) core->remove(c.get());
    });

    // Bytes that arrived before readyRead was connected raise no signal for this handler, so they
    // are read here. That may already remove the client, hence the lookup that follows.
    if (socket->bytesAvailable() > 0) receive(client);
    // The peer may have closed before the socket was handed over.
    if (clients_.contains(client.get()) && socket->state() != QAbstractSocket::ConnectedState) remove(client.get());
}

// At most one connection is removed per call, which suffices because accept adds one at a time.
// The per-address bound is tested first, so a source that has used up its share loses its own
// oldest connection and not another's. If that bound were 2 and arrivals 3 and 7 were waiting from
// one source, its next connection would remove 3. Admitted clients are never candidates.
void MacLinkLANServer::Core::makeRoomToWait(const QString& source) {
    size_t waiting = 0, waitingFromSource = 0;
    Client* oldest = nullptr;
    Client* oldestFromSource = nullptr;
    for (const auto& [id, client] : clients_) {
        if (client->authenticated) continue;
        ++waiting;
        if (!oldest || client->arrival < oldest->arrival) oldest = id;
        if (client->source != source) continue;
        ++waitingFromSource;
        if (!oldestFromSource || client->arrival < oldestFromSource->arrival) oldestFromSource = id;
    }
    if (waitingFromSource >= maxWaitingPerAddress)
        remove(oldestFromSource);
    else if (waiting >= maxWaiting)
        remove(oldest);
}

void MacLinkLANServer::Core::receive(const std::shared_ptr<Client>& client) {
    // Reads until the socket is empty, in pieces of at most maxReadLength. The caller's shared_ptr
    // keeps the client alive even when handling a frame removes it.
    while (clients_.contains(client.get())) {
        const QByteArray chunk = client->connection->read(maxReadLength);
        if (chunk.isEmpty()) return;
        client->decoder.append(ByteView(reinterpret_cast<const uint8_t*>(chunk.constData()), size_t(chunk.size())));
        if (!handleFrames(*client)) return;
    }
}

// One read may hold several frames or part of one: complete frames are taken in turn, and the rest
// stays in the decoder for the next read. A framing error ends the connection, as the start of the
// next frame can no longer be found.
bool MacLinkLANServer::Core::handleFrames(Client& client) {
    for (;;) {
        std::optional<Bytes> frame;
        try {
            frame = client.decoder.next();
        } catch (const MacLinkFrameError&) {
            remove(&client);
            return false;
        }
        if (!frame) return true;
        // Later frames are still decoded and dropped, so the buffer drains and a malformed one
        // still ends the connection.
        if (client.authenticated) continue;  // after its hello a phone has nothing to say
        if (!admit(client, *frame)) return false;
    }
}

// The order of the tests matters. verify comes first, so bytes not made with the key never reach
// the replay guard. Places are counted again because several phones may wait for the last one:
// with one place left and two valid hellos, the first is admitted and the second is removed.
bool MacLinkLANServer::Core::admit(Client& client, const Bytes& hello) {
    const TimePoint now = scheduler_.now();
    // A replayed box is refused even where it would still find a place; a
    // valid hello that finds none is spent all the same.
    if (!MacLinkHello::verify(hello, key_.bytes(), now) || !replayGuard_.firstUse(hello, now) ||
        admittedCount() >= maxAdmitted) {
        remove(&client);
        return false;
    }
    client.authenticated = true;
    client.helloDeadline.cancel();
    // Until now the hello deadline limited a silent peer; from here on the liveness settings on
    // the socket do.
    platform::dropWhenUnresponsive(client.connection->socketDescriptor(), liveness_);
    reportCount();
    return true;
}

// Removing an unknown client does nothing, so callers need not check first. The client is
// destroyed when this returns, after the count is reported, unless a caller still holds it. The
// count goes out for waiting clients too, so the same number may be reported twice in a row.
void MacLinkLANServer::Core::remove(Client* client) {
    const auto found = clients_.find(client);
    if (found == clients_.end()) return;
    const auto keep = std::move(found->second);  // the client may be the caller's own
    clients_.erase(found);
    reportCount();
}

size_t MacLinkLANServer::Core::admittedCount() const {
    size_t admitted = 0;
    for (const auto& [id, client] : clients_) admitted += client->authenticated ? 1 : 0;
    return admitted;
}

void MacLinkLANServer::Core::reportCount() { onClientCount_(int(admittedCount())); }

void MacLinkLANServer::Core::sendToAll(const Bytes& bytes) {
    for (const auto& [id, client] : clients_) {
        // The backlog is tested before the write, so it can pass the limit by one frame: with
        // exactly 1048576 bytes unsent a phone still gets this payload, with one more it is
        // skipped.
        if (!client->authenticated || client->connection->bytesToWrite() > maxUnsentBytes) continue;
        Bytes frame;
        try {
            frame = MacLinkFrameDecoder::frame(MacLinkCrypto::seal(bytes, key_));
        } catch (const std::exception&) {
            // A payload that cannot be sealed or framed is skipped for this client, and the
            // connection stays open.
            continue;
        }
        client->connection->write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
    }
}

MacLinkLANServer::MacLinkLANServer(std::string macID, const SymmetricKey& key, ClientCountHandler onClientCount)
    : MacLinkLANServer(std::move(macID), key, std::move(onClientCount), platform::systemScheduler(),
                       platform::systemServicePublisher()) {}

MacLinkLANServer::MacLinkLANServer(std::string macID, const SymmetricKey& key, ClientCountHandler onClientCount,
                                   platform::Scheduler& scheduler, platform::ServicePublisher& publisher,
                                   platform::TcpLiveness liveness)
    : port_(std::make_shared<std::atomic<uint16_t>>(0)),
      thread_(std::make_unique<QThread>()),
      queue_(new QObject),
      core_(std::make_shared<Core>(std::move(macID), key, std::move(onClientCount), scheduler, publisher, liveness,
                                   port_)),
      weakCore_(core_) {
    thread_->setObjectName(QString::fromLatin1(build_info::productIdentifier) + QStringLiteral(".lan"));
    // The queue object has no parent, as moveToThread requires. Calls posted to it run on the
    // server's thread in the order they were posted, and wait if its event loop has not begun.
    // Core is built on the caller's thread but creates its Qt objects only in startListening, on
    // the right one.
    queue_->moveToThread(thread_.get());
    thread_->start();
}

// Blocks until the server's thread has dropped Core, so it must not run on that thread, for
// instance from inside one of the handlers, or it would wait for itself. Unlike stop, it reports
// neither a zero count nor empty endpoints.
MacLinkLANServer::~MacLinkLANServer() {
    // The state goes on its own thread, where its sockets live; late events find nothing.
    QMetaObject::invokeMethod(
        queue_, [this] { core_.reset(); }, Qt::BlockingQueuedConnection);
    // Sockets and the listener handed to deleteLater are destroyed as the thread finishes, so wait
    // must come before the thread object goes. The queue object may be deleted from here only
    // because its thread has ended.
    thread_->quit();
    thread_->wait();
    delete queue_;
}

// Posted like start, so calling it first from the same thread guarantees that the handler is in
// place when listening begins.
void MacLinkLANServer::onEndpoints(EndpointsHandler handler) {
    QMetaObject::invokeMethod(
        queue_,
        [weak = weakCore_, handler = std::move(handler)]() mutable {
            if (auto core = weak.lock()) core->onEndpoints(std::move(handler));
        },
        Qt::QueuedConnection);
}

// Returns before the server listens; success shows only through the endpoints handler.
void MacLinkLANServer::start() {
    QMetaObject::invokeMethod(
        queue_,
        [weak = weakCore_] {
            if (auto core = weak.lock()) core->startListening();
        },
        Qt::QueuedConnection);
}

// Returns before anything is closed. Broadcasts posted earlier are handled first, but bytes not
// yet sent are discarded with their connections.
void MacLinkLANServer::stop() {
    QMetaObject::invokeMethod(
        queue_,
        [weak = weakCore_] {
            if (auto core = weak.lock()) core->stopNow();
        },
        Qt::QueuedConnection);
}

// The payload moves into the posted call, and sealing it for each phone happens on the server's
// thread. After the server is stopped there are no clients, so this does nothing.
void MacLinkLANServer::broadcast(Bytes bytes) {
    QMetaObject::invokeMethod(
        queue_,
        [weak = weakCore_, bytes = std::move(bytes)] {
            if (auto core = weak.lock()) core->sendToAll(bytes);
        },
        Qt::QueuedConnection);
}

}  // namespace kelvora
