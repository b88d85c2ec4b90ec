#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "link/wire/bytes.h"
#include "link/wire/mac_history_point.h"
#include "model/mac_snapshot.h"

namespace kelvora {

// What the phone receives, over the cloud and the LAN alike: the newest
// snapshot and up to two hours of minute buckets, oldest first.
struct MacPayload {
    MacSnapshot snapshot;
    std::vector<MacHistoryPoint> history;

    bool operator==(const MacPayload&) const = default;

    // Compact JSON. Throws json::EncodingError on a non-finite number.
    Bytes jsonData() const;

    // Throws json::DecodingError on anything but a payload object.
    static MacPayload fromJsonData(ByteView data);
    static MacPayload fromJson(const nlohmann::json& j);
};

}  // namespace kelvora
