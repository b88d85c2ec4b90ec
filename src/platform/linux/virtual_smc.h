#pragma once

#include <memory>

#include "platform/linux/smc_key_table.h"
#include "platform/linux/sysroot.h"

namespace kelvora::platform {

// An SMC built from hwmon fans and the power source, for machines without one:
// "#KEY", "FNum", F<i>Ac and F<i>Mx (fans numbered across chips in chip
// order, then by fan index) and "PSTR" in watts. It holds no temperature keys.
// Null when there is neither a fan nor a power source.
std::unique_ptr<SMCKeyTable> openVirtualSMC(const Sysroot& root);

}  // namespace kelvora::platform
