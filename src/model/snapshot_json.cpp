/*
 * Turns snapshot records into JSON and back, driven by one table per record type that pairs each
 * key with a pointer to member. encode and decode are mirrored templates that pick a branch by
 * type at compile time and call themselves for nested records and vector items, so both directions
 * follow the same tables. Values with no branch of their own go to the helpers in the json
 * namespace. The public functions at the end only choose the record type and, for decoding, the
 * name that a refusal mentions.
 */
#include "model/snapshot_json.h"

#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace kelvora {

namespace {

// One member of a record and its key in the record's JSON object. The member's
// type is the field's kind: a plain member is a required key; an optional one may
// be missing or null and is left out when absent; a vector is an array, a map an
// object of texts, and a record with a field table a nested object.
template <typename Record, typename T>
struct Field {
    const char* key;
    T Record::*member;
};

// Deduces Record and T from the pointer to member, so that table entries need not spell out either
// type.
template <typename Record, typename T>
constexpr Field<Record, T> field(const char* key, T Record::*member) {
    return {key, member};
}

// Each record's field table, the one place its keys are spelt. Members are
// decoded in table order; the encoding comes out sorted by key either way.
template <typename Record>
struct Fields;

template <>
struct Fields<CPUCoreGroup> {
    static constexpr auto table = std::tuple{
        field("name", &CPUCoreGroup::name),
        field("count", &CPUCoreGroup::count),
        field("usage", &CPUCoreGroup::usage),
    };
};

template <>
struct Fields<TemperatureSummary> {
    static constexpr auto table = std::tuple{
        field("cpuAverage", &TemperatureSummary::cpuAverage),
        field("cpuMax", &TemperatureSummary::cpuMax),
        field("gpu", &TemperatureSummary::gpu),
        field("battery", &TemperatureSummary::battery),
        field("ssd", &TemperatureSummary::ssd),
        field("other", &TemperatureSummary::other),
        field("sources", &TemperatureSummary::sources),
    };
};

template <>
struct Fields<FanReading> {
    static constexpr auto table = std::tuple{
        field("rpm", &FanReading::rpm),
        field("maxRPM", &FanReading::maxRPM),
    };
};

template <>
struct Fields<BatteryInfo> {
    static constexpr auto table = std::tuple{
        field("percent", &BatteryInfo::percent),
        field("isCharging", &BatteryInfo::isCharging),
        field("onACPower", &BatteryInfo::onACPower),
        field("cycleCount", &BatteryInfo::cycleCount),
        field("healthPercent", &BatteryInfo::healthPercent),
        field("maxCapacityMAh", &BatteryInfo::maxCapacityMAh),
        field("designCapacityMAh", &BatteryInfo::designCapacityMAh),
    };
};

template <>
struct Fields<MacSnapshot> {
    // A change here alters both directions at once. A new plain member makes JSON written without
    // its key fail to decode, while a new optional member still lets it through.
    static constexpr auto table = std::tuple{
        field("date", &MacSnapshot::date),
        field("model", &MacSnapshot::model),
        field("chip", &MacSnapshot::chip),
        field("cpuUsage", &MacSnapshot::cpuUsage),
        field("cpuCores", &MacSnapshot::cpuCores),
        field("cpuGroups", &MacSnapshot::cpuGroups),
        field("gpuUsage", &MacSnapshot::gpuUsage),
        field("memoryUsed", &MacSnapshot::memoryUsed),
        field("memoryTotal", &MacSnapshot::memoryTotal),
        field("memoryPressure", &MacSnapshot::memoryPressure),
        field("swapUsed", &MacSnapshot::swapUsed),
        field("temperatures", &MacSnapshot::temperatures),
        field("fanCount", &MacSnapshot::fanCount),
        field("fans", &MacSnapshot::fans),
        field("powerWatts", &MacSnapshot::powerWatts),
        field("battery", &MacSnapshot::battery),
        field("netDownBytesPerSec", &MacSnapshot::netDownBytesPerSec),
        field("netUpBytesPerSec", &MacSnapshot::netUpBytesPerSec),
        field("diskFree", &MacSnapshot::diskFree),
        field("diskTotal", &MacSnapshot::diskTotal),
    };
};

// True only for types with a Fields specialization. The primary template is declared but never
// defined, so for other types the expression is invalid and the concept is false instead of
// stopping the build.
template <typename T>
concept HasFields = requires {
    Fields<T>::table;
};

// Matches the bare type only: a const or reference type counts as not optional, which is why
// callers apply remove_cvref_t first.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

using TextMap = std::map<std::string, std::string>;

// Calls visit once per table entry, in table order, by folding over the comma operator. Entries
// have different Field types, so visit has to be a generic callable.
template <typename Record, typename Visit>
void forEachField(Visit visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, Fields<Record>::table);
}

template <typename T>
nlohmann::json encode(const T& value) {
    if constexpr (HasFields<T>) {
        // Made an object explicitly: a default json value is null, and a record whose optional
        // members are all absent must still come out as {}.
        nlohmann::json object = nlohmann::json::object();
        forEachField<T>([&](const auto& field) {
            // The dot binds tighter than .*, so this reads field.member first and then applies
            // that pointer to value.
            const auto& member = value.*field.member;
            if constexpr (IsOptional<std::remove_cvref_t<decltype(member)>>::value) {
                if (member) object[field.key] = encode(*member);
            } else {
                object[field.key] = encode(member);
            }
        });
        return object;
    } else if constexpr (IsVector<T>::value) {
        // An empty vector has to give [] and not null, since decode refuses anything that is not
        // an array.
        nlohmann::json array = nlohmann::json::array();
        for (const auto& item : value) array.push_back(encode(item));
        return array;
    } else if constexpr (std::is_same_v<T, MemoryPressure>) {
        return toString(value);
    } else if constexpr (std::is_same_v<T, TextMap>) {
        // Likewise an empty map gives {}, which decode accepts and null would not be.
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, text] : value) object[key] = text;
        return object;
    } else {
        return json::value(value);
    }
}

// name is what the value is called in a refusal: its key, or "snapshot" and
// "<key> element" for records.
template <typename T>
T decode(const nlohmann::json& j, const char* name) {
    if constexpr (HasFields<T>) {
        json::object(j, name);
        // Filled one member at a time. A throw on the way discards the whole record, so callers
        // never receive a partly decoded one.
        T record;
        forEachField<T>([&](const auto& field) {
            auto& member = record.*field.member;
            using Member = std::remove_cvref_t<decltype(member)>;
            // Passed to the json helpers to decode the value found under the key. For an optional
            // member it decodes the contained type, because absence is settled by json::optional,
            // and the key becomes the name used in refusals further down.
            const auto read = [&](const nlohmann::json& value) {
                if constexpr (IsOptional<Member>::value) {
                    return decode<typename Member::value_type>(value, field.key);
                } else {
                    return decode<Member>(value, field.key);
                }
            };
            if constexpr (IsOptional<Member>::value) {
                member = json::optional(j, field.key, read);
            } else {
                member = json::required(j, field.key, read);
            }
        });
        return record;
    } else if constexpr (IsVector<T>::value) {
        using Item = typename T::value_type;
        if (!j.is_array()) throw json::DecodingError(std::string(name) + " is not an array");
        // Record items of "fans" are called "fans element", while plain items keep the name of the
        // array. The string is a local that outlives the loop because decode only borrows its
        // characters.
        const std::string itemName = HasFields<Item> ? std::string(name) + " element" : std::string(name);
        T items;
        items.reserve(j.size());
        // One refused item throws out of the loop and so refuses the whole array; items are not
        // skipped.
        for (const auto& item : j) items.push_back(decode<Item>(item, itemName.c_str()));
        return items;
    } else if constexpr (std::is_same_v<T, MemoryPressure>) {
        const auto level = memoryPressureFromString(json::as<std::string>(j, name));
        // An unknown level is an error and is not replaced by a default.
        if (!level) throw json::DecodingError(std::string(name) + " is not a known level");
        return *level;
    } else if constexpr (std::is_same_v<T, TextMap>) {
        if (!j.is_object()) throw json::DecodingError(std::string(name) + " is not an object");
        TextMap texts;
        // Refusals carry the name of the map, not the key of the text at fault.
        for (const auto& [key, text] : j.items()) texts[key] = json::as<std::string>(text, name);
        return texts;
    } else {
        return json::as<T>(j, name);
    }
}

}  // namespace

nlohmann::json toJson(const CPUCoreGroup& group) { return encode(group); }
nlohmann::json toJson(const TemperatureSummary& summary) { return encode(summary); }
nlohmann::json toJson(const FanReading& fan) { return encode(fan); }
nlohmann::json toJson(const BatteryInfo& battery) { return encode(battery); }
nlohmann::json toJson(const MacSnapshot& snapshot) { return encode(snapshot); }

// The names given here and below are the ones decode builds for the same record inside a snapshot,
// so a refusal reads alike whether the part is decoded alone or within the whole.
CPUCoreGroup coreGroupFromJson(const nlohmann::json& j) { return decode<CPUCoreGroup>(j, "cpuGroups element"); }
TemperatureSummary temperatureSummaryFromJson(const nlohmann::json& j) {
    return decode<TemperatureSummary>(j, "temperatures");
}
FanReading fanReadingFromJson(const nlohmann::json& j) { return decode<FanReading>(j, "fans element"); }
BatteryInfo batteryInfoFromJson(const nlohmann::json& j) { return decode<BatteryInfo>(j, "battery"); }
MacSnapshot snapshotFromJson(const nlohmann::json& j) { return decode<MacSnapshot>(j, "snapshot"); }

}  // namespace kelvora
