#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/cloud/mac_link_cloud.h"
#include "link/wire/symmetric_key.h"

namespace kelvora {

// The link's zone, subscription and records as they are kept in the cloud.
struct MacLinkRecords {
    MacLinkRecords() = delete;

    static constexpr const char* zone = "MacLink";
    static constexpr const char* subscriptionID = "maclink-zone";
    static constexpr const char* statusType = "MacStatus";
    static constexpr const char* viewerType = "MacViewer";
    // Larger fields than a record of ours could hold are not read.
    static constexpr size_t maxFieldsBytes = 16u << 20;
    // A viewer record holds one date; one with more fields than this is none.
    static constexpr size_t maxViewerFieldsBytes = 4096;

    static std::string viewerRecordName(const std::string& macID) { return "viewer-" + macID; }

    // The whole status record's fields: "updatedAt" and "intervalSec" plain,
    // "name", "model" (when present), "payload", "lanKey" and "alerts" encrypted.
    static nlohmann::json statusFields(const MacLinkCloud::Status& status, const SymmetricKey& key);

    // The status record's fields read back, as a phone reads them. Each value
    // is none when its field is missing, of another shape or does not open;
    // unreadable names the fields that are there but could not be read.
    struct StatusReading {
        std::optional<TimePoint> updatedAt;
        std::optional<int64_t> intervalSeconds;
        std::optional<std::string> name;
        std::optional<std::string> model;
        std::optional<Bytes> payload;
        std::optional<Bytes> lanKey;
        std::optional<std::string> alerts;  // none from a computer that sends none
        std::vector<std::string> unreadable;
    };
    static StatusReading readStatus(std::string_view fieldsText, const std::string& macID, const SymmetricKey& key);

    // The viewer record's fields, as the phone writes them: a plain "until".
    static nlohmann::json viewerFields(TimePoint until);

    // The viewer record's "until", from the text of its fields; none when the
    // text is no JSON object, or "until" is missing or no date.
    static std::optional<TimePoint> viewerUntil(std::string_view fieldsText);
    // The same from the text of the "until" field alone.
    static std::optional<TimePoint> viewerUntilField(std::string_view untilText);

    // A record's fields as an object; null for text that is not one, is larger
    // than maxFieldsBytes or nests deeper than any record of ours.
    static nlohmann::json parseFields(std::string_view fieldsText);
};

}  // namespace kelvora
