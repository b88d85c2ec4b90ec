/*
 * Answers a machine's low-level queries from values a test put in place: named counters, processor
 * loads, interface statistics and a registry of services. Lookups that find nothing report it
 * through false, nullopt or an empty list. FakeMachine gathers these sources and a clock into one
 * platform::Machine.
 */
#include "support/fake_machine.h"

namespace kelvora::testing {

void FakeCounters::setInt32(const std::string& name, int32_t v) {
    // Kept as raw bytes in the host's byte order; the reader learns the width, 4 here, from the
    // returned length.
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &v, 4);
    values[name] = bytes;
}

void FakeCounters::setInt64(const std::string& name, int64_t v) {
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &v, 8);
    values[name] = bytes;
}

void FakeCounters::setString(const std::string& name, const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The terminating zero is part of the value, so "abc" has length 4.
    bytes.push_back(0);
    values[name] = bytes;
}

bool FakeCounters::sysctlByName(const std::string& name, void* buffer, size_t* length) {
    auto it = values.find(name);
    if (it == values.end()) return false;
    // A null buffer asks only for the size, so a caller can allocate before a second call.
    if (!buffer) {
        *length = it->second.size();
        return true;
    }
    // A buffer that is too small fails with nothing copied and *length unchanged.
    if (*length < it->second.size()) return false;
    std::memcpy(buffer, it->second.data(), it->second.size());
    *length = it->second.size();
    return true;
}

std::optional<std::vector<platform::CPUTicks>> FakeHost::processorLoadInfo() {
    ++loadCalls;
    // Queued loads are used up first, in order; only then is nextLoad asked, if set.
    if (loads.empty()) return nextLoad ? nextLoad() : std::nullopt;
    auto front = loads.front();
    loads.pop_front();
    return front;
}

void FakeInterfaces::setCounters(const std::string& name, uint64_t rx, uint64_t tx) {
    if (!entries) entries.emplace();
    // The wrap flag is read now, so it must be set before this call; entries stored earlier keep
    // theirs.
    const platform::LinkStatistics statistics{rx, tx, countersMayWrapAt32Bits};
    for (auto& e : *entries) {
        // Only the link-layer entry is updated; entries of the same name in other families stay as
        // they are.
        if (e.name == name && e.family == platform::linkLayerFamily) {
            e.statistics = statistics;
            return;
        }
    }
    entries->push_back({name, platform::linkLayerFamily, statistics});
}

std::optional<std::vector<platform::RegistryEntry>> FakeRegistry::matchingServices(const std::string& className) {
    if (lookupFails) return std::nullopt;
    std::vector<platform::RegistryEntry> found;
    // An entry is the service's index plus one, so the first service is 1 and 0 is never handed
    // out. No match gives an empty list, unlike the nullopt of a failed lookup.
    for (size_t i = 0; i < services.size(); ++i)
        if (services[i].className == className) found.push_back(i + 1);
    handedOut += static_cast<int>(found.size());
    return found;
}

std::optional<platform::RegistryEntry> FakeRegistry::matchingService(const std::string& className) {
    for (size_t i = 0; i < services.size(); ++i) {
        if (services[i].className == className) {
            ++handedOut;
            return i + 1;
        }
    }
    return std::nullopt;
}

std::optional<platform::RegistryValue> FakeRegistry::property(platform::RegistryEntry entry, const std::string& key) {
    // Undoes the plus one: with two services, 1 and 2 are valid. Entries are positions, so
    // removing or reordering services changes what an entry held by a caller refers to.
    if (entry == 0 || entry > services.size()) return std::nullopt;
    const auto& props = services[entry - 1].properties;
    auto it = props.find(key);
    if (it == props.end()) return std::nullopt;
    return it->second;
}

std::optional<platform::RegistryDictionary> FakeRegistry::properties(platform::RegistryEntry entry) {
    if (entry == 0 || entry > services.size()) return std::nullopt;
    return services[entry - 1].properties;
}

platform::Machine FakeMachine::machine() const {
    platform::Machine m;
    m.counters = counters;
    m.host = host;
    m.interfaces = interfaces;
    m.volumes = volumes;
    m.registry = registry;
    m.smc = smc;
    m.hid = hid;
    // Copies clock, not this, and reads through it on each call, so a later change of the time
    // shows in machines already made.
    m.now = [clock = clock] { return *clock; };
    return m;
}

}  // namespace kelvora::testing
