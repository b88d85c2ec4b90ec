/*
 * Builds an SMC key table whose values come from Linux sensors. Chips, fans and the power source
 * are looked up once; the fan and power keys hold closures that read their files again on each
 * call and give nothing when a reading fails. The keys are gathered before the table is made,
 * because "#KEY" must report their total.
 */
#include "platform/linux/virtual_smc.h"

#include <bit>
#include <optional>

#include "platform/linux/hwmon_chip.h"
#include "platform/linux/power_supply_battery.h"
#include "platform/linux/sysfs_device.h"

namespace kelvora::platform {

namespace {

constexpr double microPerUnit = 1e6;

// Least significant byte first: 1.0 is 0x3F800000 and becomes 00 00 80 3F. The integers of
// ui32Bytes() go the other way round.
std::vector<uint8_t> fltBytes(double value) {
    const auto bits = std::bit_cast<uint32_t>(static_cast<float>(value));
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24)};
}

// Most significant byte first: 258 becomes 00 00 01 02.
std::vector<uint8_t> ui32Bytes(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

SMCKeyTable::Read fltOf(std::function<std::optional<double>()> value) {
    return [value = std::move(value)]() -> std::optional<std::vector<uint8_t>> {
        auto v = value();
        if (!v) return std::nullopt;
        return fltBytes(*v);
    };
}

// A fan speed or limit: a count of revolutions, never negative.
std::function<std::optional<double>()> rpmOf(const HwmonChip& chip, const std::string& attribute) {
    // The closure shares ownership of the attribute, so it stays usable after the list of chips is
    // gone.
    return [input = chip.attribute(attribute)]() -> std::optional<double> {
        auto rpm = input->read();
        if (!rpm || *rpm < 0) return std::nullopt;
        return static_cast<double>(*rpm);
    };
}

// Watts from the ACPI power meter, else the battery while it runs the machine.
std::optional<std::function<std::optional<double>()>> powerSource(const Sysroot& root,
                                                                   const std::vector<HwmonChip>& chips) {
    for (const auto& chip : chips) {
        // The first meter with either file is chosen for good: if its readings fail later, the
        // battery does not take over.
        if (chip.name() != "power_meter" || !(chip.has("power1_average") || chip.has("power1_input"))) continue;
        return [average = chip.attribute("power1_average"),
                input = chip.attribute("power1_input")]() -> std::optional<double> {
            auto micro = average->read();
            // Either file may be the only one, so each call that gets no average tries the input.
            // A reading of 12500000 µW gives 12.5 W.
            if (!micro) micro = input->read();
            if (!micro) return std::nullopt;
            return static_cast<double>(*micro) / microPerUnit;
        };
    }
    // The machine's own battery, as the registry shows it: not a mouse's or a headset's.
    auto battery = PowerSupplyBattery::find(root);
    if (!battery) return std::nullopt;
    SysfsDevice supply(root, battery->folder());
    if (!supply.isReadable("power_now")) return std::nullopt;
    // The device is captured by copy, since the closure outlives this function.
    return [supply]() -> std::optional<double> {
        // Checked on every call, because the charger may come and go. While the battery charges,
        // its power figure is not what the machine draws.
        if (supply.text("status") != "Discharging") return std::nullopt;
        auto micro = supply.integer("power_now");
        if (!micro) return std::nullopt;
        return static_cast<double>(*micro) / microPerUnit;
    };
}

}  // namespace

std::unique_ptr<SMCKeyTable> openVirtualSMC(const Sysroot& root) {
    const auto chips = HwmonChip::all(root);
    struct Key {
        std::string name;
        std::string type;
        SMCKeyTable::Read read;
    };
    std::vector<Key> keys;
    uint32_t fanCount = 0;
    for (const auto& chip : chips) {
        for (int n : chip.fans()) {
            const std::string prefix = std::string("fan").append(std::to_string(n));
            // The index runs on across chips: a chip with fan1 and fan2 followed by one with fan1
            // gives F0, F1 and F2.
            const std::string key = std::string("F").append(std::to_string(fanCount++));
            keys.push_back({key + "Ac", "flt ", fltOf(rpmOf(chip, prefix + "_input"))});
            // Whether a limit exists is decided once, here; a fan without one gets no Mx key.
            if (chip.has(prefix + "_max")) keys.push_back({key + "Mx", "flt ", fltOf(rpmOf(chip, prefix + "_max"))});
        }
    }
    auto power = powerSource(root, chips);
    if (fanCount == 0 && !power) return nullptr;
    if (power) keys.push_back({"PSTR", "flt ", fltOf(std::move(*power))});

    auto table = std::make_unique<SMCKeyTable>();
    // The 2 stands for "#KEY" and "FNum" themselves: two fans with limits and a power source make
    // 5 gathered keys and a total of 7.
    const auto total = static_cast<uint32_t>(keys.size() + 2);
    table->add("#KEY", "ui32", 4, [total] { return ui32Bytes(total); });
    table->add("FNum", "ui32", 4, [fanCount] { return ui32Bytes(fanCount); });
    for (auto& key : keys) table->add(key.name, key.type, 4, std::move(key.read));
    return table;
}

}  // namespace kelvora::platform
