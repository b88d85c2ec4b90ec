#pragma once

#include <nlohmann/json.hpp>

#include "model/json_fields.h"
#include "model/mac_snapshot.h"

namespace kelvora {

// The JSON form of a snapshot and its parts. Encoding throws json::EncodingError
// on a non-finite number; decoding throws json::DecodingError.
nlohmann::json toJson(const MacSnapshot& snapshot);
nlohmann::json toJson(const CPUCoreGroup& group);
nlohmann::json toJson(const TemperatureSummary& summary);
nlohmann::json toJson(const FanReading& fan);
nlohmann::json toJson(const BatteryInfo& battery);

MacSnapshot snapshotFromJson(const nlohmann::json& j);
CPUCoreGroup coreGroupFromJson(const nlohmann::json& j);
TemperatureSummary temperatureSummaryFromJson(const nlohmann::json& j);
FanReading fanReadingFromJson(const nlohmann::json& j);
BatteryInfo batteryInfoFromJson(const nlohmann::json& j);

}  // namespace kelvora
