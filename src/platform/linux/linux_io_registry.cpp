/*
 * Answers registry lookups by turning the graphics cards and power supplies found under a sysroot
 * into numbered entries. A lookup by class name builds the service objects, stores them in a map
 * and returns their numbers; properties are then read through a number until release drops it. Two
 * lookups of one class give separate entries for the same device, and each has to be released.
 */
#include <map>
#include <variant>

#include "platform/linux/linux_machine.h"
#include "platform/linux/sysfs/drm_accelerator.h"
#include "platform/linux/sysfs/power_supply_battery.h"

namespace kelvora::platform::linux_machine {

namespace {

// The registry classes the readers look up: "IOAccelerator" for each GPU that
// reports its load, "AppleSmartBattery" for the system battery. Every other
// class has no services.
class LinuxIORegistry final : public IORegistry {
public:
    LinuxIORegistry(const Sysroot& root, const FolderListing::Clock& clock)
        : root_(root),
          cards_(root, DrmAccelerator::classFolder, clock),
          supplies_(root, PowerSupplyBattery::classFolder, clock) {}

    std::optional<std::vector<RegistryEntry>> matchingServices(const std::string& className) override {
        std::vector<RegistryEntry> found;
        if (className == "IOAccelerator") {
            for (auto& gpu : DrmAccelerator::all(root_, cards_.names())) found.push_back(handOut(std::move(gpu)));
        } else if (className == "AppleSmartBattery") {
            if (auto battery = PowerSupplyBattery::find(root_, supplies_.names()))
                found.push_back(handOut(std::move(*battery)));
        }
        return found;
    }

    std::optional<RegistryEntry> matchingService(const std::string& className) override {
        auto found = matchingServices(className);
        // matchingServices returns a list on every path, empty for an unknown class, so it is
        // dereferenced without a check.
        if (found->empty()) return std::nullopt;
        // handOut has stored every match, so those not returned would stay in entries_. With
        // entries 4, 5 and 6 found, 5 and 6 are dropped and 4 is returned.
        for (size_t i = 1; i < found->size(); ++i) release((*found)[i]);
        return found->front();
    }

    std::optional<RegistryValue> property(RegistryEntry entry, const std::string& key) override {
        // Builds the whole dictionary for one key; a caller that wants several keys does less work
        // with properties.
        auto all = properties(entry);
        if (!all) return std::nullopt;
        auto it = all->find(key);
        if (it == all->end()) return std::nullopt;
        return it->second;
    }

    std::optional<RegistryDictionary> properties(RegistryEntry entry) override {
        auto it = entries_.find(entry);
        if (it == entries_.end()) return std::nullopt;
        return std::visit([](const auto& service) { return service.properties(); }, it->second);
    }

    void release(RegistryEntry entry) override { entries_.erase(entry); }

private:
    using Service = std::variant<DrmAccelerator, PowerSupplyBattery>;

    RegistryEntry handOut(Service service) {
        // Numbers only count up, so a released one finds nothing rather than another service.
        const RegistryEntry entry = nextEntry_++;
        entries_.emplace(entry, std::move(service));
        return entry;
    }

    Sysroot root_;
    FolderListing cards_;
    FolderListing supplies_;
    std::map<RegistryEntry, Service> entries_;  // handed out and not yet released
    RegistryEntry nextEntry_ = 1;
};

}  // namespace

std::shared_ptr<IORegistry> makeIORegistry(const Sysroot& root, const FolderListing::Clock& clock) {
    return std::make_shared<LinuxIORegistry>(root, clock);
}

}  // namespace kelvora::platform::linux_machine
