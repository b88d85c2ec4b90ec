#pragma once

#include <string_view>
#include <vector>

#include "platform/interface_addresses.h"

namespace kelvora::platform {

// The interfaces of /proc/net/dev as link-layer entries with their byte counters
// whole; countersMayWrapAt32Bits is what the kernel's word size says of them.
// Malformed lines are skipped.
std::vector<InterfaceAddress> parseProcNetDev(std::string_view text, bool countersMayWrapAt32Bits);

}  // namespace kelvora::platform
