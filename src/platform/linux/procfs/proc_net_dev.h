#pragma once

#include <string_view>
#include <vector>

#include "platform/interface_addresses.h"

namespace kelvora::platform {

// The interfaces of /proc/net/dev as link-layer entries, their byte counters cut
// to the 32 bits the link-level statistics record holds. Malformed lines are skipped.
std::vector<InterfaceAddress> parseProcNetDev(std::string_view text);

}  // namespace kelvora::platform
