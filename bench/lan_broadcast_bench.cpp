// What one LAN broadcast costs per admitted client: the real server seals,
// frames and writes a payload of one live snapshot and 120 minute buckets to
// each of N loopback phones, which read it. Beside it, the floor: sealing and
// framing the same bytes with no server, thread or socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include <benchmark/benchmark.h>

#include "application_bench_main.h"
#include "core/collector.h"
#include "link/lan/mac_link_lan_server.h"
#include "link/wire/mac_history_builder.h"
#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_frame_decoder.h"
#include "link/wire/mac_link_hello.h"
#include "link/wire/mac_payload.h"
#include "platform/machine.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;

// Takes one real sample and repeats its figures over 121 minute steps, with 50.0 fixed as the
// temperature. The size therefore depends on the machine, which is why the benchmarks report
// payload_bytes.
Bytes livePayload() {
    Collector collector(platform::currentMachine());
    const MacSnapshot snapshot = collector.sample(SampleParts::all).get();
    MacHistoryBuilder history;
    for (int minute = 120; minute >= 0; --minute) {
        history.add(snapshot.date - std::chrono::minutes(minute), snapshot.cpuUsage, 50.0, snapshot.swapUsed,
                    snapshot.memoryFraction());
    }
    return MacPayload{snapshot, history.payloadHistory(snapshot.date)}.jsonData();
}

// Built on first use and kept, so both benchmarks work on identical bytes and their times can be
// compared.
const Bytes& payload() {
    static const Bytes bytes = livePayload();
    return bytes;
}

// A stream may deliver less than asked, say 3 bytes of 4 and then 1, so this loops until the
// length is met. A closed connection (0) or an error (negative) returns false.
bool readExactly(int fd, uint8_t* out, size_t length) {
    while (length > 0) {
        const ssize_t n = ::recv(fd, out, length, 0);
        if (n <= 0) return false;
        out += n;
        length -= size_t(n);
    }
    return true;
}

// A phone that has sent its hello and reads one whole frame at a time.
struct Phone {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Bytes body;

    Phone(uint16_t port, const SymmetricKey& key) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::perror("phone connect");
        const Bytes hello =
            MacLinkFrameDecoder::frame(MacLinkHello::make(key.bytes(), std::chrono::system_clock::now()));
        (void)::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    }
    ~Phone() { ::close(fd); }

    bool readFrame() {
        uint8_t prefix[4];
        if (!readExactly(fd, prefix, 4)) return false;
        // The length is big-endian and leaves out the prefix itself: 00 01 02 03 means 66,051
        // bytes to follow. Widening each byte before the shift keeps a high first byte from
        // overflowing int.
        body.resize(size_t(prefix[0]) << 24 | size_t(prefix[1]) << 16 | size_t(prefix[2]) << 8 | prefix[3]);
        return readExactly(fd, body.data(), body.size());
    }
};

void BM_BroadcastPerAdmittedClient(benchmark::State& state) {
    const auto clients = int(state.range(0));
    const SymmetricKey key = MacLinkCrypto::generateKey();
    // Atomic because the server's callback sets it while this thread polls it. Declared before the
    // server, it also outlives it.
    std::atomic<int> admitted = 0;
    MacLinkLANServer server("bench", key, [&](int n) { admitted = n; });
    // The port reads 0 until the server has one, so the phones wait for it before connecting.
    server.start();
    while (server.port() == 0) std::this_thread::sleep_for(1ms);
    // Held by pointer because a Phone closes its descriptor when destroyed: copies made as the
    // vector grows would leave the survivors with closed ones.
    std::vector<std::unique_ptr<Phone>> phones;
    for (int i = 0; i < clients; ++i) phones.push_back(std::make_unique<Phone>(server.port(), key));
    while (admitted < clients) std::this_thread::sleep_for(1ms);

    const Bytes& bytes = payload();
    for (auto _ : state) {
        // An iteration ends when the last phone has its whole frame. The phones are read in turn
        // on this thread, so the next broadcast starts with these frames consumed.
        server.broadcast(bytes);
        for (auto& phone : phones) {
            if (!phone->readFrame()) {
                state.SkipWithError("a phone lost its connection");
                return;
            }
        }
    }
    // The inverted rate is seconds per client and broadcast: 100 iterations with 4 clients in 0.02
    // s are 20,000 a second, shown as 50 µs.
    state.counters["per_client"] = benchmark::Counter(double(state.iterations()) * clients,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["payload_bytes"] = double(bytes.size());
    state.counters["history_points"] = double(MacPayload::fromJsonData(bytes).history.size());
}
BENCHMARK(BM_BroadcastPerAdmittedClient)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

// Seals once per iteration, so its time is to be set against per_client, not against an iteration
// that serves several phones.
void BM_SealAndFrameFloor(benchmark::State& state) {
    const SymmetricKey key = MacLinkCrypto::generateKey();
    const Bytes& bytes = payload();
    for (auto _ : state) {
        const Bytes frame = MacLinkFrameDecoder::frame(MacLinkCrypto::seal(bytes, key));
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["payload_bytes"] = double(bytes.size());
}
BENCHMARK(BM_SealAndFrameFloor);

}  // namespace
}  // namespace kelvora

int main(int argc, char** argv) { return kelvora::bench::runWithApplication(argc, argv); }
