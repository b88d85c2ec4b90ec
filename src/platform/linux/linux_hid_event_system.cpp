/*
 * Presents hwmon temperature inputs through the HID event system interfaces. The event system
 * creates clients that each keep their own filter; a client turns the chips found under its root
 * into services, one per temperature input. A service fixes its product name when built but asks
 * its input for a value on each event request.
 */
#include <set>

#include "platform/diagnostics.h"
#include "platform/linux/linux_machine.h"
#include "platform/linux/sysfs/hwmon_chip.h"

namespace kelvora::platform::linux_machine {

namespace {

// Services publish this pair and matchesTemperatureSensors compares filters with it, so both sides
// have to use the same values.
constexpr int64_t vendorUsagePage = 0xFF00;
constexpr int64_t temperatureUsage = 5;

// The role that lets the sensor naming rule group a chip's sensors.
std::string rolePrefix(const std::string& chip) {
    static const std::set<std::string> cpu{"coretemp", "k10temp", "zenpower", "cpu_thermal"};
    static const std::set<std::string> gpu{"amdgpu", "radeon", "nouveau", "i915", "xe"};
    static const std::set<std::string> ssd{"nvme", "drivetemp"};
    if (cpu.count(chip)) return "CPU ";
    if (gpu.count(chip)) return "GPU ";
    if (ssd.count(chip)) return "SSD ";
    // A prefix test, unlike the exact names above: BAT0 and BAT1 both give "Battery ".
    if (chip.rfind("BAT", 0) == 0) return "Battery ";
    return "";
}

// One hwmon temperature input, published as a temperature sensor.
class HwmonTemperatureService final : public HIDServiceClient {
public:
    // The input's number stands in for a missing label: coretemp input 1 becomes "CPU coretemp
    // Core 0" if labelled "Core 0", otherwise "CPU coretemp temp1".
    HwmonTemperatureService(const HwmonChip& chip, int n)
        : input_(chip.attribute("temp" + std::to_string(n) + "_input")),
          product_(rolePrefix(chip.name()) + chip.name() + " " +
                   chip.label("temp", n).value_or("temp" + std::to_string(n))) {}

    std::optional<RegistryValue> copyProperty(const std::string& key) override {
        if (key == "Product") return RegistryValue(product_);
        if (key == "PrimaryUsagePage") return RegistryValue(vendorUsagePage);
        if (key == "PrimaryUsage") return RegistryValue(temperatureUsage);
        return std::nullopt;
    }

    std::optional<HIDEvent> copyEvent(int64_t type) override {
        if (type != hidTemperatureEventType) return std::nullopt;
        auto millidegrees = input_->read();
        // A failed read gives no event, so it cannot pass for a reading of 0 degrees.
        if (!millidegrees) return std::nullopt;
        // hwmon reports thousandths of a degree Celsius: 45500 becomes 45.5.
        return HIDEvent{{{hidTemperatureLevelField, static_cast<double>(*millidegrees) / 1000.0}}};
    }

private:
    // Shared ownership lets the service go on reading after the chip object it was built from is
    // gone.
    std::shared_ptr<HwmonAttribute> input_;
    std::string product_;
};

class HwmonEventSystemClient final : public HIDEventSystemClient {
public:
    explicit HwmonEventSystemClient(const Sysroot& root) : root_(root) {}

    // Replaces the whole previous filter and takes effect at the next copyServices; services
    // already handed out are unaffected.
    void setMatching(const RegistryDictionary& matching) override { matching_ = matching; }

    std::optional<std::vector<std::shared_ptr<HIDServiceClient>>> copyServices() override {
        std::vector<std::shared_ptr<HIDServiceClient>> services;
        // A filter that excludes temperatures yields an empty list, not an absent one, and skips
        // the report below, which is for a machine where no input was found.
        if (!matchesTemperatureSensors()) return services;
        for (const auto& chip : HwmonChip::all(root_))
            for (int n : chip.temperatures()) services.push_back(std::make_shared<HwmonTemperatureService>(chip, n));
        if (services.empty())
            diagnostics::report(DiagnosticArea::readers, [&] {
                return "temperatures: no temp<n>_input under " + root_.path("/sys/class/hwmon").string();
            });
        return services;
    }

private:
    // Only temperature sensors are published; a filter for anything else matches nothing.
    bool matchesTemperatureSensors() const {
        auto wants = [&](const char* key, int64_t value) {
            auto it = matching_.find(key);
            // A key the filter lacks accepts anything, so an empty filter matches; a right usage
            // page with usage 6 does not.
            return it == matching_.end() || it->second.integerValue() == value;
        };
        return wants("PrimaryUsagePage", vendorUsagePage) && wants("PrimaryUsage", temperatureUsage);
    }

    Sysroot root_;
    RegistryDictionary matching_;
};

class HwmonEventSystem final : public HIDEventSystem {
public:
    explicit HwmonEventSystem(const Sysroot& root) : root_(root) {}

    std::unique_ptr<HIDEventSystemClient> createClient() override {
        return std::make_unique<HwmonEventSystemClient>(root_);
    }

private:
    Sysroot root_;
};

}  // namespace

std::shared_ptr<HIDEventSystem> makeHIDEventSystem(const Sysroot& root) {
    return std::make_shared<HwmonEventSystem>(root);
}

}  // namespace kelvora::platform::linux_machine
