#include "platform/linux/linux_machine.h"

#include "platform/machine.h"

namespace kelvora::platform {

Machine currentMachine() {
    const Sysroot root = Sysroot::fromEnvironment();
    Machine m;
    m.counters = linux_machine::makeSystemCounters(root);
    m.host = linux_machine::makeMachHost(root);
    m.interfaces = linux_machine::makeInterfaceAddresses(root);
    m.volumes = linux_machine::makeVolumes(root);
    m.registry = linux_machine::makeIORegistry(root);
    m.smc = linux_machine::makeSMCService(root);
    m.hid = linux_machine::makeHIDEventSystem(root);
    return m;
}

}  // namespace kelvora::platform
