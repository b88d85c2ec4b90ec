/*
 * Builds a battery reading from the properties of the battery's registry service. Integers are
 * looked up at the top level first and then in the nested BatteryData dictionary, while flags come
 * from the top level alone. There is no reading at all when the service or its properties are
 * missing or the battery is marked as not installed; otherwise a missing integer leaves just its
 * own fields unset.
 */
#include "readers/battery_reader.h"

#include <algorithm>

namespace kelvora {

namespace {

std::optional<bool> topLevelBool(const platform::RegistryDictionary& properties, const std::string& key) {
    auto it = properties.find(key);
    return it == properties.end() ? std::nullopt : it->second.boolValue();
}

}  // namespace

std::optional<int64_t> batteryInt(const platform::RegistryDictionary& properties,
                                  const platform::RegistryDictionary& batteryData, const std::string& key) {
    auto it = properties.find(key);
    if (it == properties.end()) {
        it = batteryData.find(key);
        if (it == batteryData.end()) return std::nullopt;
    }
    return it->second.integerValue();
}

std::optional<BatteryInfo> readBattery(platform::IORegistry& registry) {
    auto service = registry.matchingService("AppleSmartBattery");
    if (!service) return std::nullopt;
    auto properties = registry.properties(*service);
    // Released before the result is checked, so that the early returns below need no release of
    // their own.
    registry.release(*service);
    if (!properties) return std::nullopt;
    // Only an explicit false ends the reading: a missing flag is nullopt, which does not equal
    // false.
    if (topLevelBool(*properties, "BatteryInstalled") == false) return std::nullopt;

    static const platform::RegistryDictionary empty;
    auto data = properties->find("BatteryData");
    const platform::RegistryDictionary* found = data == properties->end() ? nullptr : data->second.dictionaryValue();
    const platform::RegistryDictionary& batteryData = found ? *found : empty;
    auto value = [&](const std::string& key) { return batteryInt(*properties, batteryData, key); };

    const auto design = value("DesignCapacity");
    const auto maxCapacity = value("MaxCapacity");
    auto fullCharge = value("NominalChargeCapacity");
    if (!fullCharge) fullCharge = value("AppleRawMaxCapacity");
    // A small MaxCapacity is a percentage, not a capacity in mAh.
    if (!fullCharge && maxCapacity && *maxCapacity >= 201) fullCharge = maxCapacity;

    BatteryInfo info;
    // A design of 5000 and a full charge of 4500 give 0.9; a battery above its design is capped at
    // 1.0. The lower bound on design rules out division by zero.
    if (design && *design >= 1 && fullCharge)
        info.healthPercent = std::min(static_cast<double>(*fullCharge) / static_cast<double>(*design), 1.0);
    const auto current = value("CurrentCapacity");
    // The unit cancels out, so 80 of 100 and 4000 of 5000 both give 0.8.
    if (current && maxCapacity && *maxCapacity >= 1)
        info.percent = std::min(static_cast<double>(*current) / static_cast<double>(*maxCapacity), 1.0);
    info.isCharging = topLevelBool(*properties, "IsCharging").value_or(false);
    info.onACPower = topLevelBool(*properties, "ExternalConnected").value_or(false);
    info.cycleCount = value("CycleCount");
    info.maxCapacityMAh = fullCharge;
    info.designCapacityMAh = design;
    return info;
}

}  // namespace kelvora
