/*
 * Stands in for the operating system in tests: each struct implements one platform interface over
 * public fields, and an optional left empty makes the matching call fail. Counters such as
 * loadCalls, calls and released let a test check how often the code asked. FakeMachine holds one
 * of each behind a shared_ptr, together with the clock. Nothing here takes a lock and only the
 * volume counter is atomic, so change fields while no other thread is reading them.
 */
#pragma once

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

// A simulated machine: every interface answers from fields the test sets.
namespace kelvora::testing {

struct FakeCounters : platform::SystemCounters {
    // Held as raw bytes, so a test can also store a value whose length fits neither integer type.
    std::map<std::string, std::vector<uint8_t>> values;

    void setInt32(const std::string& name, int32_t v);
    void setInt64(const std::string& name, int64_t v);
    void setString(const std::string& name, const std::string& text);  // stored with its NUL

    bool sysctlByName(const std::string& name, void* buffer, size_t* length) override;
};

struct FakeHost : platform::MachHost {
    // Each call takes the front entry; an empty queue (or a nullopt entry) fails,
    // unless nextLoad is set, which then answers.
    std::deque<std::optional<std::vector<platform::CPUTicks>>> loads;
    std::function<std::optional<std::vector<platform::CPUTicks>>()> nextLoad;
    std::optional<platform::VMStatistics64> vm;
    // Page counts scale with this: 1,000 pages are 16,384,000 bytes.
    uint64_t pageBytes = 16384;
    uint64_t memoryBytes = 0;
    int loadCalls = 0;

    std::optional<std::vector<platform::CPUTicks>> processorLoadInfo() override;
    std::optional<platform::VMStatistics64> vmStatistics64() override { return vm; }
    uint64_t pageSize() override { return pageBytes; }
    uint64_t physicalMemory() override { return memoryBytes; }
};

struct FakeInterfaces : platform::InterfaceAddresses {
    std::optional<std::vector<platform::InterfaceAddress>> entries;
    bool countersMayWrapAt32Bits = false;  // given with every setCounters
    int calls = 0;

    std::optional<std::vector<platform::InterfaceAddress>> list() override {
        // Counted before the answer, so a call that fails because entries is empty counts too.
        ++calls;
        return entries;
    }
    void setCounters(const std::string& name, uint64_t rx, uint64_t tx);
};

struct FakeVolumes : platform::Volumes {
    std::optional<platform::VolumeCapacity> root;
    std::atomic<int> calls = 0;  // asked on the collector's thread
    std::optional<platform::VolumeCapacity> capacity(const std::string& path) override {
        ++calls;
        // Only the exact path "/" matches; any other path gets nullopt, yet is still counted.
        return path == "/" ? root : std::nullopt;
    }
};

struct FakeRegistry : platform::IORegistry {
    struct Service {
        std::string className;
        platform::RegistryDictionary properties;
    };
    // services[0] is therefore entry 1, and 0 names no service. Inserting or erasing in the middle
    // renumbers the entries behind it.
    std::vector<Service> services;  // entry id = index + 1
    bool lookupFails = false;
    // release() raises this without looking at the entry, so a double release shows up as a higher
    // count, not as a failure.
    int released = 0;
    int handedOut = 0;

    std::optional<std::vector<platform::RegistryEntry>> matchingServices(const std::string& className) override;
    std::optional<platform::RegistryEntry> matchingService(const std::string& className) override;
    std::optional<platform::RegistryValue> property(platform::RegistryEntry entry, const std::string& key) override;
    std::optional<platform::RegistryDictionary> properties(platform::RegistryEntry entry) override;
    void release(platform::RegistryEntry) override { ++released; }
};

struct NoSMCService : platform::SMCService {
    std::unique_ptr<platform::SMCConnection> open() override { return nullptr; }
};

struct NoHIDSystem : platform::HIDEventSystem {
    std::unique_ptr<platform::HIDEventSystemClient> createClient() override { return nullptr; }
};

// The fakes, kept reachable so a test can change them between samples.
struct FakeMachine {
    std::shared_ptr<FakeCounters> counters = std::make_shared<FakeCounters>();
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeInterfaces> interfaces = std::make_shared<FakeInterfaces>();
    std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>();
    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
    std::shared_ptr<platform::SMCService> smc = std::make_shared<NoSMCService>();
    std::shared_ptr<platform::HIDEventSystem> hid = std::make_shared<NoHIDSystem>();
    // Starts at a fixed moment and does not move by itself, so results do not depend on when the
    // test runs. Whoever shares the pointer sees each advance() at once.
    std::shared_ptr<std::chrono::system_clock::time_point> clock =
        std::make_shared<std::chrono::system_clock::time_point>(std::chrono::seconds(1'700'000'000));

    void advance(std::chrono::milliseconds d) { *clock += d; }
    platform::Machine machine() const;
};

}  // namespace kelvora::testing
