/*
 * Converts a payload to JSON bytes and back. Writing joins the snapshot's dumped text and the
 * points' own text into one string, while reading parses a whole tree and checks its shape before
 * decoding the members.
 */
#include "link/wire/mac_payload.h"

#include "model/json_fields.h"
#include "model/snapshot_json.h"

namespace kelvora {

Bytes MacPayload::jsonData() const {
    // Text read from the machine may hold bytes that are not UTF-8; they travel
    // as U+FFFD rather than costing the phone its update.
    const std::string snapshotText =
        kelvora::toJson(snapshot).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string text;
    // Only an estimate to avoid regrowth: the fixed text takes 26 of the 32 bytes, and a point
    // longer than 96 merely makes the string grow.
    text.reserve(snapshotText.size() + 32 + history.size() * 96);
    text += "{\"snapshot\":";
    text += snapshotText;
    text += ",\"history\":[";
    for (size_t i = 0; i < history.size(); ++i) {
        if (i > 0) text += ',';
        history[i].appendJson(text);
    }
    text += "]}";
    return Bytes(text.begin(), text.end());
}

MacPayload MacPayload::fromJson(const nlohmann::json& j) {
    const auto& object = json::object(j, "payload");
    const auto snapshot = object.find("snapshot");
    if (snapshot == object.end()) throw json::DecodingError("missing snapshot");
    const auto history = object.find("history");
    // An absent history is refused, but an empty array is valid and is what jsonData writes when
    // there are no points.
    if (history == object.end()) throw json::DecodingError("missing history");
    if (!history->is_array()) throw json::DecodingError("history is not an array");
    MacPayload payload;
    payload.snapshot = snapshotFromJson(*snapshot);
    payload.history.reserve(history->size());
    // One malformed point throws and discards the whole payload; no partial history is returned.
    for (const auto& point : *history) payload.history.push_back(MacHistoryPoint::fromJson(point));
    return payload;
}

MacPayload MacPayload::fromJsonData(ByteView data) {
    // The last argument turns parse exceptions off, so bad text gives a discarded value and
    // callers see DecodingError instead of the JSON library's own exception.
    auto j = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (j.is_discarded()) throw json::DecodingError("payload is not JSON");
    return fromJson(j);
}

}  // namespace kelvora
