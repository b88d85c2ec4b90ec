/*
 * Turns a status or a viewer date into the JSON fields kept in a cloud record, and reads them
 * back. Writing wraps each value as a plain or an encrypted field. readStatus and viewerUntil go
 * from text through parseFields and then readField, so a field that cannot be read is noted while
 * the others still are. An encrypted value's place is made of the zone, the macID and the field
 * name; writer and reader build it alike and must change together.
 */
#include "link/cloud/mac_link_records.h"

#include "link/cloud/cloud_field.h"

namespace kelvora {

namespace {

// Ours nest three levels; parsing and freeing recurse once per level.
constexpr int maxNesting = 16;

// The field's value when it is there and holds a T; a field that is there
// but does not is noted as unreadable.
template <typename T>
std::optional<T> readField(const nlohmann::json& fields, const char* name, const std::optional<SymmetricKey>& key,
                           const std::string& place, std::vector<std::string>& unreadable) {
    // Text that parseFields refused arrives here as null and has no fields, so it gives none
    // without adding to unreadable.
    const auto field = fields.is_object() ? fields.find(name) : fields.end();
    if (field == fields.end()) return std::nullopt;
    const auto value = key ? CloudField::readEncrypted(*field, *key, place) : CloudField::readPlain(*field);
    if (value && std::holds_alternative<T>(*value)) return std::get<T>(*value);
    unreadable.emplace_back(name);
    return std::nullopt;
}

}  // namespace

nlohmann::json MacLinkRecords::statusFields(const MacLinkCloud::Status& status, const SymmetricKey& key) {
    auto sealed = [&](const char* field, const CloudValue& value) {
        return CloudField::encrypted(value, key, CloudField::place(zone, status.macID, field));
    };
    nlohmann::json fields = nlohmann::json::object();
    fields["updatedAt"] = CloudField::plain(status.updatedAt);
    fields["intervalSec"] = CloudField::plain(status.intervalSeconds);
    fields["name"] = sealed("name", status.name);
    // Left out rather than written empty, so readStatus finds no such field and does not list it
    // as unreadable.
    if (status.model) fields["model"] = sealed("model", *status.model);
    fields["payload"] = sealed("payload", status.payload);
    fields["lanKey"] = sealed("lanKey", status.lanKey);
    fields["alerts"] = sealed("alerts", status.alerts);
    return fields;
}

MacLinkRecords::StatusReading MacLinkRecords::readStatus(std::string_view fieldsText, const std::string& macID,
                                                         const SymmetricKey& key) {
    const nlohmann::json fields = parseFields(fieldsText);
    StatusReading reading;
    // T comes from the destination, so the member's type in StatusReading decides what is
    // accepted: a string under "intervalSec" leaves intervalSeconds empty and is listed in
    // unreadable.
    auto plain = [&]<typename T>(const char* field, std::optional<T>& into) {
        into = readField<T>(fields, field, std::nullopt, {}, reading.unreadable);
    };
    auto sealed = [&]<typename T>(const char* field, std::optional<T>& into) {
        into = readField<T>(fields, field, key, CloudField::place(zone, macID, field), reading.unreadable);
    };
    plain("updatedAt", reading.updatedAt);
    plain("intervalSec", reading.intervalSeconds);
    sealed("name", reading.name);
    sealed("model", reading.model);
    sealed("payload", reading.payload);
    sealed("lanKey", reading.lanKey);
    sealed("alerts", reading.alerts);
    return reading;
}

nlohmann::json MacLinkRecords::viewerFields(TimePoint until) { return {{"until", CloudField::plain(until)}}; }

std::optional<TimePoint> MacLinkRecords::viewerUntil(std::string_view fieldsText) {
    std::vector<std::string> unreadable;  // anything but a date is none, and no more
    return readField<TimePoint>(parseFields(fieldsText), "until", std::nullopt, {}, unreadable);
}

std::optional<TimePoint> MacLinkRecords::viewerUntilField(std::string_view untilText) {
    // A field's value is an object too, and read with the same bounds.
    const auto value = CloudField::readPlain(parseFields(untilText));
    if (value && std::holds_alternative<TimePoint>(*value)) return std::get<TimePoint>(*value);
    return std::nullopt;
}

nlohmann::json MacLinkRecords::parseFields(std::string_view fieldsText) {
    if (fieldsText.size() > maxFieldsBytes) return nullptr;
    bool tooDeep = false;
    // The outermost object is at depth 0, so depth 16 passes and 17 is refused. Returning false
    // only discards that value and parsing goes on; without the flag, what is left would pass for
    // the whole record.
    const auto bounded = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth <= maxNesting) return true;
        tooDeep = true;
        return false;
    };
    // With exceptions off, malformed text gives a discarded value, which is no object and so
    // becomes null below.
    nlohmann::json parsed = nlohmann::json::parse(fieldsText, bounded, false);
    if (tooDeep || !parsed.is_object()) return nullptr;
    return parsed;
}

}  // namespace kelvora
