#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_value.h"

namespace kelvora::platform {

// An object handed out by the registry; each one is released exactly once.
using RegistryEntry = uint64_t;

// The I/O registry: services by class, their properties, and release.
class IORegistry {
public:
    virtual ~IORegistry() = default;

    // Every service of the class; absent when the lookup fails.
    virtual std::optional<std::vector<RegistryEntry>> matchingServices(const std::string& className) = 0;
    // The first service of the class; absent when there is none.
    virtual std::optional<RegistryEntry> matchingService(const std::string& className) = 0;
    virtual std::optional<RegistryValue> property(RegistryEntry entry, const std::string& key) = 0;
    virtual std::optional<RegistryDictionary> properties(RegistryEntry entry) = 0;
    virtual void release(RegistryEntry entry) = 0;
};

}  // namespace kelvora::platform
