#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/files/sysroot.h"
#include "platform/registry_value.h"

namespace kelvora::platform {

// The system battery among /sys/class/power_supply, shown with the property
// names of the smart-battery registry service.
class PowerSupplyBattery {
public:
    static constexpr const char* classFolder = "/sys/class/power_supply";

    // The first supply of type Battery among the names of classFolder that
    // powers the system (a wireless mouse's battery, scope "Device", is not
    // the machine's); absent when none.
    static std::optional<PowerSupplyBattery> find(const Sysroot& root, const std::vector<std::string>& supplies);

    const std::string& folder() const { return folder_; }

    // BatteryInstalled, CurrentCapacity, MaxCapacity, NominalChargeCapacity,
    // DesignCapacity, CycleCount, IsCharging, ExternalConnected: each one the
    // files give; an unreadable or malformed file leaves its property out.
    RegistryDictionary properties() const;

private:
    PowerSupplyBattery(const Sysroot& root, std::string folder, std::vector<std::string> supplies)
        : root_(root), folder_(std::move(folder)), supplies_(std::move(supplies)) {}

    Sysroot root_;
    std::string folder_;
    std::vector<std::string> supplies_;  // every supply, for ExternalConnected
};

}  // namespace kelvora::platform
