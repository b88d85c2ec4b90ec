// One upload of the status record (a full payload: one snapshot and 120
// minute buckets) to a PostgreSQL server on this machine, and beside it the
// share that is ours: building the fields, sealing them and encoding the JSON,
// then the sealing alone. The server is KELVORA_BENCH_CLOUD (a libpq
// connection string with its password) or, in a tree built with the tests,
// a private one started for the run.
#include <cstdlib>
#include <memory>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "application_bench_main.h"
#include "full_payload.h"
#include "link/cloud/cloud_field.h"
#include "link/cloud/mac_link_records.h"
#include "link/cloud/postgres_cloud.h"
#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_payload.h"
#include "platform/database_connection.h"
#ifdef KELVORA_BENCH_PRIVATE_SERVER
#include "support/postgres/private_postgres.h"
#endif

namespace kelvora {
namespace {

MacLinkCloud::Status fullStatus() {
    const MacPayload payload{bench::fullSnapshot(), bench::twoHoursOfHistory().payloadHistory(bench::now)};
    return {"BENCH-MAC", payload.jsonData(), 300, bench::now, "Studio", std::string("Mac15,3"), Bytes(32, 7)};
}

std::optional<std::string> benchServer() {
    if (const char* given = std::getenv("KELVORA_BENCH_CLOUD"); given && *given) return given;
#ifdef KELVORA_BENCH_PRIVATE_SERVER
    const auto& server = testing::PrivatePostgres::shared();
    return server.connectionStringWithoutPassword(testing::TestRole::alice) +
           " password=" + server.password(testing::TestRole::alice);
#else
    return std::nullopt;
#endif
}

// Runs one operation to its end on the main thread's loop.
std::exception_ptr finish(const std::function<void(MacLinkCloud::Done)>& operation) {
    bool finished = false;
    std::exception_ptr failure;
    operation([&](std::exception_ptr f) {
        failure = std::move(f);
        finished = true;
    });
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return failure;
}

void BM_SaveStatusOfAFullPayload(benchmark::State& state) {
    const auto server = benchServer();
    if (!server) {
        state.SkipWithError(
            "no server: set KELVORA_BENCH_CLOUD to a connection string with the account password (enrolled)");
        return;
    }
    // The password in the string is the account password: the login sends the server password derived from it.
    const auto given = platform::splitConnection(*server);
    if (!given) {
        state.SkipWithError("KELVORA_BENCH_CLOUD is not a connection string libpq accepts");
        return;
    }
    CloudAccount::Read account = CloudAccount::signedIn(given->withoutPassword, given->password.value_or(""));
    PostgresCloud cloud(true, [account] { return account; });
    // Connected, the zone there and the key derived before the clock starts.
    for (const auto& step : {std::function<void(MacLinkCloud::Done)>([&](auto done) { cloud.checkAccount(done); }),
                             std::function<void(MacLinkCloud::Done)>([&](auto done) { cloud.createZone(done); })}) {
        if (const auto failure = finish(step)) {
            state.SkipWithError(MacLinkCloud::message(failure).c_str());
            return;
        }
    }
    const MacLinkCloud::Status status = fullStatus();
    for (auto _ : state) {
        if (finish([&](auto done) { cloud.saveStatus(status, done); })) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    state.counters["payload_bytes"] = static_cast<double>(status.payload.size());
}
BENCHMARK(BM_SaveStatusOfAFullPayload)->Unit(benchmark::kMillisecond);

void BM_StatusFieldsSealedAndEncoded(benchmark::State& state) {
    const MacLinkCloud::Status status = fullStatus();
    const SymmetricKey key = MacLinkCrypto::generateKey();
    size_t size = 0;
    for (auto _ : state) {
        const std::string fields = MacLinkRecords::statusFields(status, key).dump();
        size = fields.size();
        benchmark::DoNotOptimize(fields.data());
    }
    state.counters["fields_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_StatusFieldsSealedAndEncoded)->Unit(benchmark::kMicrosecond);

void BM_StatusPayloadSealedAlone(benchmark::State& state) {
    const MacLinkCloud::Status status = fullStatus();
    const SymmetricKey key = MacLinkCrypto::generateKey();
    const std::string place = CloudField::place(MacLinkRecords::zone, status.macID, "payload");
    for (auto _ : state) {
        const Bytes box = MacLinkCrypto::seal(status.payload, key, byteView(place));
        benchmark::DoNotOptimize(box.data());
    }
}
BENCHMARK(BM_StatusPayloadSealedAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvora

int main(int argc, char** argv) { return kelvora::bench::runWithApplication(argc, argv); }
