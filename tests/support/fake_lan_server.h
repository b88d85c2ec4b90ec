#pragma once

#include <memory>
#include <string>
#include <vector>

#include "link/lan/lan_server.h"
#include "link/mac_link_uploader.h"

namespace kelvora::testing {

// A LAN server that keeps what it is asked to send; the test reports client
// counts through it as the real server's thread would.
struct FakeLANServer : LANServer {
    explicit FakeLANServer(ClientCountHandler onClientCount) : onClientCount(std::move(onClientCount)) {}

    ClientCountHandler onClientCount;
    EndpointsHandler onEndpointsChanged;
    bool started = false;
    bool stopped = false;
    std::vector<Bytes> broadcasts;

    void onEndpoints(EndpointsHandler handler) override { onEndpointsChanged = std::move(handler); }
    void start() override { started = true; }
    void stop() override { stopped = true; }
    void broadcast(Bytes bytes) override { broadcasts.push_back(std::move(bytes)); }
};

// Makes fake LAN servers and remembers each; a server stays readable after
// the uploader dropped it. live() is the one the uploader holds, if any.
struct FakeLANServers {
    struct Made {
        std::string macID;
        Bytes key;
        std::shared_ptr<FakeLANServer> server;
    };
    std::vector<Made> made;

    MacLinkUploader::LANServerFactory factory() {
        return [this](const std::string& macID, const SymmetricKey& key, LANServer::ClientCountHandler onCount) {
            auto server = std::make_shared<FakeLANServer>(std::move(onCount));
            const ByteView bytes = key.bytes();
            made.push_back({macID, Bytes(bytes.begin(), bytes.end()), server});
            return std::make_unique<Holder>(server);
        };
    }

    // The server the uploader holds now, or null.
    FakeLANServer* live() const {
        if (made.empty() || made.back().server.use_count() < 2) return nullptr;
        return made.back().server.get();
    }

private:
    // What the uploader owns: forwards to a server the test keeps too.
    struct Holder : LANServer {
        explicit Holder(std::shared_ptr<FakeLANServer> server) : server(std::move(server)) {}
        std::shared_ptr<FakeLANServer> server;
        void onEndpoints(EndpointsHandler handler) override { server->onEndpoints(std::move(handler)); }
        void start() override { server->start(); }
        void stop() override { server->stop(); }
        void broadcast(Bytes bytes) override { server->broadcast(std::move(bytes)); }
    };
};

}  // namespace kelvora::testing
