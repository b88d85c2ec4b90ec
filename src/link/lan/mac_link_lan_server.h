#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "link/lan/lan_server.h"
#include "link/wire/bytes.h"
#include "link/wire/symmetric_key.h"
#include "platform/tcp_liveness.h"

class QObject;
class QThread;

namespace kelvora {

namespace platform {
class Scheduler;
class ServicePublisher;
}  // namespace platform

// Serves the phone on the local network while it watches: a TCP listener on a
// port the system chooses, advertised as "_kelvora._tcp" under macID; at most
// four admitted clients, each admitted only by a valid sealed hello, never
// seen before, within 5 s; every broadcast goes sealed and framed to each
// admitted client.
//
// All state lives on the server's own thread (its serial queue); start, stop
// and broadcast may be called from any thread and only enqueue work. Do not
// destroy the server from inside onClientCount.
class MacLinkLANServer final : public LANServer {
public:
    static constexpr const char* serviceType = "_kelvora._tcp";
    static constexpr size_t maxAdmitted = 4;
    // Connections still waiting for their hello are bounded apart from the
    // admitted ones, per source address and in all; at either bound a
    // newcomer closes the connection that has waited longest, so strangers
    // that connect and say nothing cannot keep a phone out.
    static constexpr size_t maxWaiting = 8;
    static constexpr size_t maxWaitingPerAddress = 2;
    static constexpr auto helloTimeout = std::chrono::seconds(5);
    static constexpr int64_t maxReadLength = 16'384;
    // An admitted phone that vanishes without closing (out of Wi-Fi range) is
    // dropped within about 40 s instead of holding its place for many minutes.
    static constexpr platform::TcpLiveness admittedLiveness{std::chrono::seconds(20), std::chrono::seconds(5), 4,
                                                            std::chrono::seconds(40)};

    class Client;

    MacLinkLANServer(std::string macID, const SymmetricKey& key, ClientCountHandler onClientCount);
    // With the clock, the DNS-SD publisher and the dead-peer timing given
    // (tests); the clock and the publisher must outlive the server.
    MacLinkLANServer(std::string macID, const SymmetricKey& key, ClientCountHandler onClientCount,
                     platform::Scheduler& scheduler, platform::ServicePublisher& publisher,
                     platform::TcpLiveness liveness = admittedLiveness);
    ~MacLinkLANServer() override;
    MacLinkLANServer(const MacLinkLANServer&) = delete;
    MacLinkLANServer& operator=(const MacLinkLANServer&) = delete;

    void onEndpoints(EndpointsHandler handler) override;
    void start() override;
    void stop() override;
    void broadcast(Bytes bytes) override;

    // The port listened on, or 0 while not listening. Any thread.
    uint16_t port() const { return port_->load(); }

private:
    class Core;

    std::shared_ptr<std::atomic<uint16_t>> port_;
    std::unique_ptr<QThread> thread_;
    QObject* queue_ = nullptr;      // lives on thread_: work posted to it runs there
    std::shared_ptr<Core> core_;    // reset only on thread_
    std::weak_ptr<Core> weakCore_;  // what queued work holds
};

}  // namespace kelvora
