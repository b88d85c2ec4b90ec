#pragma once

#include <optional>
#include <string>

#include "platform/linux/files/sysroot.h"
#include "platform/registry_value.h"

namespace kelvora::platform {

// The system battery among /sys/class/power_supply, shown with the property
// names of the smart-battery registry service.
class PowerSupplyBattery {
public:
    // The first supply of type Battery that powers the system (a wireless
    // mouse's battery, scope "Device", is not the machine's); absent when none.
    static std::optional<PowerSupplyBattery> find(const Sysroot& root);

    const std::string& folder() const { return folder_; }

    // BatteryInstalled, CurrentCapacity, MaxCapacity, NominalChargeCapacity,
    // DesignCapacity, CycleCount, IsCharging, ExternalConnected: each one the
    // files give; an unreadable or malformed file leaves its property out.
    RegistryDictionary properties() const;

private:
    PowerSupplyBattery(const Sysroot& root, std::string folder) : root_(root), folder_(std::move(folder)) {}

    Sysroot root_;
    std::string folder_;
};

}  // namespace kelvora::platform
