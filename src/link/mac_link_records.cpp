/*
 * Builds the fields of a Mac's status record and reads the viewer's date out of field text. The
 * update time and interval stay plain, while name, model, payload and LAN key are encrypted.
 * Reading answers nullopt for oversized, malformed, too deeply nested or wrongly typed input.
 */
#include "link/mac_link_records.h"

#include "link/cloud_field.h"

namespace kelvora {

namespace {

// Ours nest three levels; parsing and freeing recurse once per level.
constexpr int maxNesting = 16;

}  // namespace

nlohmann::json MacLinkRecords::statusFields(const MacLinkCloud::Status& status, const SymmetricKey& key) {
    auto sealed = [&](const char* field, const CloudValue& value) {
        return CloudField::encrypted(value, key, CloudField::place(zone, status.macID, field));
    };
    nlohmann::json fields = nlohmann::json::object();
    fields["updatedAt"] = CloudField::plain(status.updatedAt);
    fields["intervalSec"] = CloudField::plain(status.intervalSeconds);
    fields["name"] = sealed("name", status.name);
    // An unknown model leaves the field out instead of writing an empty one.
    if (status.model) fields["model"] = sealed("model", *status.model);
    fields["payload"] = sealed("payload", status.payload);
    fields["lanKey"] = sealed("lanKey", status.lanKey);
    return fields;
}

std::optional<TimePoint> MacLinkRecords::viewerUntil(std::string_view fieldsText) {
    const nlohmann::json fields = parseFields(fieldsText);
    const auto until = fields.is_object() ? fields.find("until") : fields.end();
    if (until == fields.end()) return std::nullopt;
    const auto value = CloudField::readPlain(*until);
    if (!value || !std::holds_alternative<TimePoint>(*value)) return std::nullopt;
    return std::get<TimePoint>(*value);
}

nlohmann::json MacLinkRecords::parseFields(std::string_view fieldsText) {
    if (fieldsText.size() > maxFieldsBytes) return nullptr;
    bool tooDeep = false;
    const auto bounded = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth <= maxNesting) return true;
        // Returning false drops only this value and parsing goes on, so the flag is what rejects
        // the whole text.
        tooDeep = true;
        return false;
    };
    nlohmann::json parsed = nlohmann::json::parse(fieldsText, bounded, false);
    // Malformed text arrives here as a discarded value, not an exception, and fails is_object.
    if (tooDeep || !parsed.is_object()) return nullptr;
    return parsed;
}

}  // namespace kelvora
