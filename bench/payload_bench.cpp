// What one LAN broadcast costs per client: the payload of one full snapshot
// and 120 minute buckets, built, encoded, sealed and framed; beside it the
// bare libsodium seal of the same bytes.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include "full_payload.h"
#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_frame_decoder.h"
#include "link/wire/mac_payload.h"

namespace kelvora {
namespace {

using bench::fullSnapshot;
using bench::now;
using bench::twoHoursOfHistory;

// The snapshot, history builder and key are made once, outside the timed loop; each pass repeats
// the history extraction, JSON encoding, sealing and framing.
void BM_PayloadForOneClient(benchmark::State& state) {
    const MacSnapshot snapshot = fullSnapshot();
    const MacHistoryBuilder builder = twoHoursOfHistory();
    const SymmetricKey key = MacLinkCrypto::generateKey();
    size_t frameSize = 0;
    for (auto _ : state) {
        const MacPayload payload{snapshot, builder.payloadHistory(now)};
        const Bytes frame = MacLinkFrameDecoder::frame(MacLinkCrypto::seal(payload.jsonData(), key));
        // Kept outside the loop so the counter can report the last frame's size once timing has
        // ended.
        frameSize = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["frame_bytes"] = static_cast<double>(frameSize);
}
BENCHMARK(BM_PayloadForOneClient);

void BM_BareSodiumSealOfTheSameBytes(benchmark::State& state) {
    // Encoded before the loop, so the timing below covers the nonce and encryption but no JSON
    // work.
    const Bytes json = MacPayload{fullSnapshot(), twoHoursOfHistory().payloadHistory(now)}.jsonData();
    // Must precede the key and nonce calls; it returns 1 when libsodium is already initialised, so
    // only a negative result is a failure.
    if (sodium_init() < 0) {
        state.SkipWithError("libsodium did not start");
        return;
    }
    uint8_t key[crypto_aead_chacha20poly1305_ietf_KEYBYTES];
    crypto_aead_chacha20poly1305_ietf_keygen(key);
    // Holds nonce, ciphertext and tag: 1000 bytes of JSON need 12 + 1000 + 16 = 1028.
    Bytes box(json.size() + MacLinkCrypto::overhead);
    for (auto _ : state) {
        randombytes_buf(box.data(), MacLinkCrypto::nonceSize);
        unsigned long long length = 0;
        // Ciphertext starts after the nonce, which is read from the front of the same buffer and
        // must stay intact.
        crypto_aead_chacha20poly1305_ietf_encrypt(box.data() + MacLinkCrypto::nonceSize, &length, json.data(),
                                                  json.size(), nullptr, 0, nullptr, box.data(), key);
        benchmark::DoNotOptimize(box.data());
    }
    sodium_memzero(key, sizeof key);
    state.counters["plaintext_bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_BareSodiumSealOfTheSameBytes);

}  // namespace
}  // namespace kelvora

BENCHMARK_MAIN();
