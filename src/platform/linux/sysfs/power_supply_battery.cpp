/*
 * Picks the system battery from the power supplies and translates its sysfs attributes into
 * registry properties. find() settles the folder once; properties() then reads the files anew on
 * each call, and looks through the whole supply list again to tell whether external power is
 * connected.
 */
#include "platform/linux/sysfs/power_supply_battery.h"

#include <cstdint>

#include "platform/diagnostics.h"
#include "platform/linux/sysfs/sysfs_device.h"

namespace kelvora::platform {

namespace {

// Capacity in mAh from the charge figure (µAh), else from the energy figure
// (µWh) over the minimum design voltage (µV).
std::optional<int64_t> capacityMAh(const SysfsDevice& battery, const std::string& charge, const std::string& energy) {
    // The energy figure is used only when the charge file gives no integer. A charge of 4500000
    // µAh becomes 4500 mAh.
    if (auto microAmpHours = battery.integer(charge)) return *microAmpHours / 1000;
    auto microWattHours = battery.integer(energy);
    auto microVolts = battery.integer("voltage_min_design");
    // These bounds keep the division below away from zero and the multiplication by 1000 from
    // overflowing.
    if (!microWattHours || !microVolts || *microVolts <= 0 || *microWattHours < 0 || *microWattHours > INT64_MAX / 1000)
        return std::nullopt;
    // Multiplying first keeps the precision: 50000000 µWh * 1000 / 11100000 µV gives 4504 mAh, the
    // fraction cut off.
    return *microWattHours * 1000 / *microVolts;
}

bool externalPowerConnected(const Sysroot& root, const std::vector<std::string>& supplies) {
    for (const auto& name : supplies) {
        const SysfsDevice supply(root, std::string(PowerSupplyBattery::classFolder) + "/" + name);
        const auto type = supply.text("type");
        // An absent type or online value equals none of these, so an unreadable supply is passed
        // over.
        if ((type == "Mains" || type == "USB") && supply.integer("online") == 1) return true;
    }
    return false;
}

}  // namespace

std::optional<PowerSupplyBattery> PowerSupplyBattery::find(const Sysroot& root,
                                                           const std::vector<std::string>& supplies) {
    for (const auto& name : supplies) {
        const SysfsDevice supply(root, std::string(classFolder) + "/" + name);
        // A battery without a scope file passes this test, because an absent value differs from
        // "Device".
        if (supply.text("type") == "Battery" && supply.text("scope") != "Device")
            return PowerSupplyBattery(root, supply.folder(), supplies);
    }
    diagnostics::report(DiagnosticArea::readers, [&] {
        return "battery: no supply of type Battery that powers the system under " + root.path(classFolder).string();
    });
    return std::nullopt;
}

RegistryDictionary PowerSupplyBattery::properties() const {
    const SysfsDevice battery(root_, folder_);
    RegistryDictionary p;
    // A value other than 0 or 1 leaves the property out instead of being taken as true.
    if (auto present = battery.integer("present"); present == 0 || present == 1)
        p.emplace("BatteryInstalled", *present == 1);
    if (auto capacity = battery.integer("capacity")) p.emplace("CurrentCapacity", *capacity);
    // The sysfs capacity is a percentage, so the maximum it is measured against is 100.
    p.emplace("MaxCapacity", 100);
    if (auto full = capacityMAh(battery, "charge_full", "energy_full")) p.emplace("NominalChargeCapacity", *full);
    if (auto design = capacityMAh(battery, "charge_full_design", "energy_full_design"))
        p.emplace("DesignCapacity", *design);
    if (auto cycles = battery.integer("cycle_count")) p.emplace("CycleCount", *cycles);
    // Only "Charging" counts: "Full" and "Not charging" both give false.
    if (auto status = battery.text("status")) p.emplace("IsCharging", *status == "Charging");
    p.emplace("ExternalConnected", externalPowerConnected(root_, supplies_));
    return p;
}

}  // namespace kelvora::platform
