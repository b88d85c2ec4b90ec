#include "platform/linux/smc/virtual_smc.h"

#include <bit>
#include <optional>

#include "platform/diagnostics.h"
#include "platform/linux/sysfs/hwmon_chip.h"
#include "platform/linux/sysfs/power_supply_battery.h"
#include "platform/linux/sysfs/sysfs_device.h"

namespace kelvora::platform {

namespace {

constexpr double microPerUnit = 1e6;
constexpr double milliPerUnit = 1e3;
constexpr size_t keyNameLength = 4;

using Figure = std::function<std::optional<double>()>;

std::vector<uint8_t> fltBytes(double value) {
    const auto bits = std::bit_cast<uint32_t>(static_cast<float>(value));
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24)};
}

std::vector<uint8_t> ui32Bytes(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

SMCKeyTable::Read fltOf(Figure value) {
    return [value = std::move(value)]() -> std::optional<std::vector<uint8_t>> {
        auto v = value();
        if (!v) return std::nullopt;
        return fltBytes(*v);
    };
}

// A fan speed or limit: a count of revolutions, never negative.
Figure rpmOf(const HwmonChip& chip, const std::string& attribute) {
    return [input = chip.attribute(attribute)]() -> std::optional<double> {
        auto rpm = input->read();
        if (!rpm || *rpm < 0) return std::nullopt;
        return static_cast<double>(*rpm);
    };
}

Figure celsiusOf(const HwmonChip& chip, const std::string& attribute) {
    return [input = chip.attribute(attribute)]() -> std::optional<double> {
        auto millidegrees = input->read();
        if (!millidegrees) return std::nullopt;
        return static_cast<double>(*millidegrees) / milliPerUnit;
    };
}

// Watts from the ACPI power meter, else the battery while it runs the machine.
std::optional<Figure> powerSource(const Sysroot& root, const std::vector<HwmonChip>& chips) {
    for (const auto& chip : chips) {
        if (chip.name() != "power_meter" || !(chip.has("power1_average") || chip.has("power1_input"))) continue;
        return [average = chip.attribute("power1_average"),
                input = chip.attribute("power1_input")]() -> std::optional<double> {
            auto micro = average->read();
            if (!micro) micro = input->read();
            if (!micro) return std::nullopt;
            return static_cast<double>(*micro) / microPerUnit;
        };
    }
    // The machine's own battery, as the registry shows it: not a mouse's or a headset's.
    if (auto battery = PowerSupplyBattery::find(root, root.list(PowerSupplyBattery::classFolder))) {
        SysfsDevice supply(root, battery->folder());
        if (supply.isReadable("power_now"))
            return [supply]() -> std::optional<double> {
                if (supply.text("status") != "Discharging") return std::nullopt;
                auto micro = supply.integer("power_now");
                if (!micro) return std::nullopt;
                return static_cast<double>(*micro) / microPerUnit;
            };
    }
    diagnostics::report(DiagnosticArea::readers, [&] {
        return "power: no power_meter chip under " + root.path("/sys/class/hwmon").string() +
               " and no battery with power_now";
    });
    return std::nullopt;
}

// The "flt " keys of an SMC made of kernel files, in the order they answer by index.
class VirtualKeys {
public:
    // The chip's fans, numbered on from the fans added before.
    void addFans(const HwmonChip& chip) {
        for (int n : chip.fans()) {
            const std::string prefix = std::string("fan").append(std::to_string(n));
            const std::string key = std::string("F").append(std::to_string(fanCount_++));
            add(key + "Ac", rpmOf(chip, prefix + "_input"));
            if (chip.has(prefix + "_max")) add(key + "Mx", rpmOf(chip, prefix + "_max"));
        }
    }

    // One key per temperature whose label is a key name.
    void addTemperatures(const HwmonChip& chip) {
        for (int n : chip.temperatures()) {
            auto name = chip.label("temp", n);
            if (name && name->size() == keyNameLength)
                add(*name, celsiusOf(chip, "temp" + std::to_string(n) + "_input"));
        }
    }

    // "#KEY" and "FNum" first, then the keys added and "PSTR" from the power
    // source; null when there is neither a key nor a power source.
    std::unique_ptr<SMCKeyTable> table(std::optional<Figure> power) {
        if (keys_.empty() && !power) return nullptr;
        if (power) add("PSTR", std::move(*power));
        auto table = std::make_unique<SMCKeyTable>();
        const auto total = static_cast<uint32_t>(keys_.size() + 2);
        table->add("#KEY", "ui32", 4, [total] { return ui32Bytes(total); });
        table->add("FNum", "ui32", 4, [fans = fanCount_] { return ui32Bytes(fans); });
        for (auto& key : keys_) table->add(key.name, "flt ", 4, std::move(key.read));
        return table;
    }

private:
    void add(const std::string& name, Figure value) { keys_.push_back({name, fltOf(std::move(value))}); }

    struct Key {
        std::string name;
        SMCKeyTable::Read read;
    };
    std::vector<Key> keys_;
    uint32_t fanCount_ = 0;
};

}  // namespace

std::unique_ptr<SMCKeyTable> openVirtualSMC(const Sysroot& root) {
    const auto chips = HwmonChip::all(root);
    VirtualKeys keys;
    for (const auto& chip : chips) keys.addFans(chip);
    return keys.table(powerSource(root, chips));
}

std::unique_ptr<SMCKeyTable> openAppleSMCSensors(const Sysroot& root, const std::string& deviceFolder) {
    const HwmonChip driver(root, deviceFolder);
    VirtualKeys keys;
    keys.addFans(driver);
    keys.addTemperatures(driver);
    return keys.table(powerSource(root, HwmonChip::all(root)));
}

}  // namespace kelvora::platform
