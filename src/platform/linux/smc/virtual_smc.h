#pragma once

#include <memory>
#include <string>

#include "platform/linux/files/sysroot.h"
#include "platform/linux/smc/smc_key_table.h"

namespace kelvora::platform {

// An SMC built from hwmon fans and the power source, for machines without one:
// "#KEY", "FNum", F<i>Ac and F<i>Mx (fans numbered across chips in chip
// order, then by fan index) and "PSTR" in watts. It holds no temperature keys.
// Null when there is neither a fan nor a power source.
std::unique_ptr<SMCKeyTable> openVirtualSMC(const Sysroot& root);

// The applesmc driver's SMC as the sensor files in its device folder show it,
// which everyone may read: "#KEY", "FNum", F<i>Ac and F<i>Mx from its
// fan<i+1>_input and fan<i+1>_max, one temperature key per temp<n>_input named
// by its temp<n>_label (the key the driver reads it from), and "PSTR" from the
// power source as above. Null when there is neither a fan, a temperature nor a
// power source.
std::unique_ptr<SMCKeyTable> openAppleSMCSensors(const Sysroot& root, const std::string& deviceFolder);

}  // namespace kelvora::platform
