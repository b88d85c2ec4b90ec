#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/hid_event_system.h"
#include "platform/interface_addresses.h"
#include "platform/io_registry.h"
#include "platform/mach_host.h"
#include "platform/smc_connection.h"
#include "platform/system_counters.h"
#include "platform/volumes.h"

namespace kelvora::platform {

// Every machine interface the readers call, bundled so a collector can be built
// on the real machine or on a simulated one.
struct Machine {
    std::shared_ptr<SystemCounters> counters;
    std::shared_ptr<MachHost> host;
    std::shared_ptr<InterfaceAddresses> interfaces;
    std::shared_ptr<Volumes> volumes;
    std::shared_ptr<IORegistry> registry;
    std::shared_ptr<SMCService> smc;
    std::shared_ptr<HIDEventSystem> hid;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    // Called as each reading of the machine starts: files read for the previous
    // one are read afresh, while a file two readers need in one sample is read once.
    std::function<void()> startSample = [] {};
};

// This machine, served by the operating system's own figures.
Machine currentMachine();

}  // namespace kelvora::platform
