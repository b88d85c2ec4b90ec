#include "model/snapshot_json.h"

namespace kelvora {

namespace {

template <typename T, typename Encode>
nlohmann::json array(const std::vector<T>& items, Encode encode) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& item : items) a.push_back(encode(item));
    return a;
}

template <typename T, typename Decode>
std::optional<std::vector<T>> optionalArray(const nlohmann::json& object, const char* key, Decode decode) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) throw json::DecodingError(std::string(key) + " is not an array");
    std::vector<T> items;
    items.reserve(it->size());
    for (const auto& element : *it) items.push_back(decode(element));
    return items;
}

template <typename T, typename Decode>
std::optional<T> optionalRecord(const nlohmann::json& object, const char* key, Decode decode) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return decode(*it);
}

}  // namespace

nlohmann::json toJson(const CPUCoreGroup& group) {
    nlohmann::json j = nlohmann::json::object();
    json::put(j, "name", group.name);
    json::put(j, "count", group.count);
    json::put(j, "usage", group.usage);
    return j;
}

nlohmann::json toJson(const TemperatureSummary& summary) {
    nlohmann::json j = nlohmann::json::object();
    json::put(j, "cpuAverage", summary.cpuAverage);
    json::put(j, "cpuMax", summary.cpuMax);
    json::put(j, "gpu", summary.gpu);
    json::put(j, "battery", summary.battery);
    json::put(j, "ssd", summary.ssd);
    json::put(j, "other", summary.other);
    j["sources"] = nlohmann::json::object();
    for (const auto& [group, source] : summary.sources) j["sources"][group] = source;
    return j;
}

nlohmann::json toJson(const FanReading& fan) {
    nlohmann::json j = nlohmann::json::object();
    json::put(j, "rpm", fan.rpm);
    json::put(j, "maxRPM", fan.maxRPM);
    return j;
}

nlohmann::json toJson(const BatteryInfo& battery) {
    nlohmann::json j = nlohmann::json::object();
    json::put(j, "percent", battery.percent);
    json::put(j, "isCharging", battery.isCharging);
    json::put(j, "onACPower", battery.onACPower);
    json::put(j, "cycleCount", battery.cycleCount);
    json::put(j, "healthPercent", battery.healthPercent);
    json::put(j, "maxCapacityMAh", battery.maxCapacityMAh);
    json::put(j, "designCapacityMAh", battery.designCapacityMAh);
    return j;
}

nlohmann::json toJson(const MacSnapshot& s) {
    nlohmann::json j = nlohmann::json::object();
    json::put(j, "date", s.date);
    json::put(j, "model", s.model);
    json::put(j, "chip", s.chip);
    json::put(j, "cpuUsage", s.cpuUsage);
    if (s.cpuCores) j["cpuCores"] = array(*s.cpuCores, [](double v) { return json::number(v); });
    if (s.cpuGroups) j["cpuGroups"] = array(*s.cpuGroups, [](const CPUCoreGroup& g) { return toJson(g); });
    json::put(j, "gpuUsage", s.gpuUsage);
    json::put(j, "memoryUsed", s.memoryUsed);
    json::put(j, "memoryTotal", s.memoryTotal);
    if (s.memoryPressure) j["memoryPressure"] = toString(*s.memoryPressure);
    json::put(j, "swapUsed", s.swapUsed);
    if (s.temperatures) j["temperatures"] = toJson(*s.temperatures);
    json::put(j, "fanCount", s.fanCount);
    if (s.fans) j["fans"] = array(*s.fans, [](const FanReading& f) { return toJson(f); });
    json::put(j, "powerWatts", s.powerWatts);
    if (s.battery) j["battery"] = toJson(*s.battery);
    json::put(j, "netDownBytesPerSec", s.netDownBytesPerSec);
    json::put(j, "netUpBytesPerSec", s.netUpBytesPerSec);
    json::put(j, "diskFree", s.diskFree);
    json::put(j, "diskTotal", s.diskTotal);
    return j;
}

CPUCoreGroup coreGroupFromJson(const nlohmann::json& j) {
    json::object(j, "cpuGroups element");
    return CPUCoreGroup{json::required<std::string>(j, "name"), json::required<int64_t>(j, "count"),
                        json::required<double>(j, "usage")};
}

TemperatureSummary temperatureSummaryFromJson(const nlohmann::json& j) {
    json::object(j, "temperatures");
    TemperatureSummary t;
    t.cpuAverage = json::optional<double>(j, "cpuAverage");
    t.cpuMax = json::optional<double>(j, "cpuMax");
    t.gpu = json::optional<double>(j, "gpu");
    t.battery = json::optional<double>(j, "battery");
    t.ssd = json::optional<double>(j, "ssd");
    t.other = json::optional<double>(j, "other");
    auto it = j.find("sources");
    if (it == j.end()) throw json::DecodingError("missing sources");
    if (!it->is_object()) throw json::DecodingError("sources is not an object");
    for (const auto& [group, source] : it->items()) t.sources[group] = json::as<std::string>(source, "sources");
    return t;
}

FanReading fanReadingFromJson(const nlohmann::json& j) {
    json::object(j, "fans element");
    return FanReading{json::required<double>(j, "rpm"), json::optional<double>(j, "maxRPM")};
}

BatteryInfo batteryInfoFromJson(const nlohmann::json& j) {
    json::object(j, "battery");
    BatteryInfo b;
    b.percent = json::optional<double>(j, "percent");
    b.isCharging = json::required<bool>(j, "isCharging");
    b.onACPower = json::required<bool>(j, "onACPower");
    b.cycleCount = json::optional<int64_t>(j, "cycleCount");
    b.healthPercent = json::optional<double>(j, "healthPercent");
    b.maxCapacityMAh = json::optional<int64_t>(j, "maxCapacityMAh");
    b.designCapacityMAh = json::optional<int64_t>(j, "designCapacityMAh");
    return b;
}

MacSnapshot snapshotFromJson(const nlohmann::json& j) {
    json::object(j, "snapshot");
    MacSnapshot s;
    s.date = json::required<TimePoint>(j, "date");
    s.model = json::optional<std::string>(j, "model");
    s.chip = json::optional<std::string>(j, "chip");
    s.cpuUsage = json::optional<double>(j, "cpuUsage");
    s.cpuCores = optionalArray<double>(j, "cpuCores", [](const nlohmann::json& e) { return json::as<double>(e, "cpuCores"); });
    s.cpuGroups = optionalArray<CPUCoreGroup>(j, "cpuGroups", coreGroupFromJson);
    s.gpuUsage = json::optional<double>(j, "gpuUsage");
    s.memoryUsed = json::optional<uint64_t>(j, "memoryUsed");
    s.memoryTotal = json::optional<uint64_t>(j, "memoryTotal");
    if (auto text = json::optional<std::string>(j, "memoryPressure")) {
        s.memoryPressure = memoryPressureFromString(*text);
        if (!s.memoryPressure) throw json::DecodingError("memoryPressure is not a known level");
    }
    s.swapUsed = json::optional<uint64_t>(j, "swapUsed");
    s.temperatures = optionalRecord<TemperatureSummary>(j, "temperatures", temperatureSummaryFromJson);
    s.fanCount = json::optional<int64_t>(j, "fanCount");
    s.fans = optionalArray<FanReading>(j, "fans", fanReadingFromJson);
    s.powerWatts = json::optional<double>(j, "powerWatts");
    s.battery = optionalRecord<BatteryInfo>(j, "battery", batteryInfoFromJson);
    s.netDownBytesPerSec = json::optional<double>(j, "netDownBytesPerSec");
    s.netUpBytesPerSec = json::optional<double>(j, "netUpBytesPerSec");
    s.diskFree = json::optional<uint64_t>(j, "diskFree");
    s.diskTotal = json::optional<uint64_t>(j, "diskTotal");
    return s;
}

}  // namespace kelvora
