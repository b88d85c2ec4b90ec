#pragma once

#include <memory>

#include "platform/hid_event_system.h"
#include "platform/interface_addresses.h"
#include "platform/io_registry.h"
#include "platform/linux/files/folder_listing.h"
#include "platform/linux/files/sysroot.h"
#include "platform/mach_host.h"
#include "platform/machine.h"
#include "platform/smc_connection.h"
#include "platform/system_counters.h"
#include "platform/volumes.h"

// The Linux sources of the machine interfaces, each reading under a sysroot.
namespace kelvora::platform::linux_machine {

std::shared_ptr<SystemCounters> makeSystemCounters(const Sysroot& root);
std::shared_ptr<MachHost> makeMachHost(const Sysroot& root);
std::shared_ptr<InterfaceAddresses> makeInterfaceAddresses(const Sysroot& root);
std::shared_ptr<Volumes> makeVolumes(const Sysroot& root);
// The cards and power supplies are listed again at most once a minute by clock.
std::shared_ptr<IORegistry> makeIORegistry(const Sysroot& root,
                                           const FolderListing::Clock& clock = std::chrono::steady_clock::now);
std::shared_ptr<SMCService> makeSMCService(const Sysroot& root);
std::shared_ptr<HIDEventSystem> makeHIDEventSystem(const Sysroot& root);

// Every interface above, reading under root, sharing their reads within a sample.
Machine machineUnder(const Sysroot& root);

}  // namespace kelvora::platform::linux_machine
