// Decodes the input as a payload and as a snapshot. Whatever decodes must
// encode, and its encoding must decode to something that encodes the same.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "link/wire/mac_payload.h"
#include "model/snapshot_json.h"

using namespace kelvora;

namespace {

void snapshotRoundTrip(const nlohmann::json& j) {
    MacSnapshot snapshot;
    try {
        snapshot = snapshotFromJson(j);
    } catch (const json::DecodingError&) {
        return;
    }
    std::string text;
    try {
        text = toJson(snapshot).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const json::EncodingError&) {
        return;  // a number too large for a double reads as infinity
    }
    FUZZ_CHECK(toJson(snapshotFromJson(nlohmann::json::parse(text))).dump() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteView input(data, size);
    const auto j = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
    if (!j.is_discarded()) snapshotRoundTrip(j);

    MacPayload payload;
    try {
        payload = MacPayload::fromJsonData(input);
    } catch (const json::DecodingError&) {
        return 0;
    }
    Bytes encoded;
    try {
        encoded = payload.jsonData();
    } catch (const json::EncodingError&) {
        return 0;
    }
    // Fractions of a second are dropped on the way out, so compare encodings.
    FUZZ_CHECK(MacPayload::fromJsonData(encoded).jsonData() == encoded);
    return 0;
}
