/*
 * Assembles the Linux machine from its separate sources. All of them get a root tied to one
 * SampleReads, and startSample holds that same object, so a single call marks the new sample for
 * every source.
 */
#include "platform/linux/linux_machine.h"

namespace kelvora::platform {

Machine linux_machine::machineUnder(const Sysroot& machineRoot) {
    auto reads = std::make_shared<SampleReads>();
    const Sysroot root = machineRoot.sharingReads(reads);
    Machine m;
    m.counters = makeSystemCounters(root);
    m.host = makeMachHost(root);
    m.interfaces = makeInterfaceAddresses(root);
    m.volumes = makeVolumes(root);
    m.registry = makeIORegistry(root);
    m.smc = makeSMCService(root);
    m.hid = makeHIDEventSystem(root);
    m.startSample = [reads] { reads->startSample(); };
    return m;
}

Machine currentMachine() { return linux_machine::machineUnder(Sysroot::fromEnvironment()); }

}  // namespace kelvora::platform
