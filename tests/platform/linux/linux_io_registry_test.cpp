/*
 * Checks the registry that presents Linux graphics cards and power supplies as IOAccelerator and
 * AppleSmartBattery services. Tests write sysfs files with card() and supply(), then read figures
 * through utilizations() and battery(), which find the entries, read their properties and release
 * them. Those two build a new registry on each call, so nothing it remembers carries over. The
 * last test keeps one registry and moves a clock by hand to see when the class folders are listed
 * again.
 */
#include <gtest/gtest.h>

#include "platform/linux/linux_machine.h"
#include "support/open_counter.h"
#include "support/sysroot_tree.h"

namespace kelvora::platform {
namespace {

using testing::SysrootTree;

class LinuxIORegistryTest : public ::testing::Test {
protected:
    std::shared_ptr<IORegistry> registry() { return linux_machine::makeIORegistry(tree.sysroot()); }

    // The GPU figures of every accelerator, in service order (-1 for one without statistics).
    std::vector<int64_t> utilizations() {
        auto r = registry();
        std::vector<int64_t> result;
        const auto entries = r->matchingServices("IOAccelerator");
        for (RegistryEntry e : *entries) {
            auto stats = r->property(e, "PerformanceStatistics");
            const auto* d = stats ? stats->dictionaryValue() : nullptr;
            // Two codes keep the failures apart: -1 for a card without statistics, -2 for
            // statistics whose figure is not an integer. The pointer d reaches into stats, so the
            // figure is copied out while stats is still in scope.
            result.push_back(d ? d->at("Device Utilization %").integerValue().value_or(-2) : -1);
            r->release(e);
        }
        return result;
    }

    RegistryDictionary battery() {
        auto r = registry();
        auto entry = r->matchingService("AppleSmartBattery");
        if (!entry) return {};
        // Properties are read before the release, because a released entry has none.
        auto properties = r->properties(*entry);
        r->release(*entry);
        // The result is empty both when there is no battery service and when its properties cannot
        // be read.
        return properties.value_or(RegistryDictionary{});
    }

    void card(const std::string& name, const std::string& busy, const std::string& status = "active") {
        // The load is written as passed, so callers supply the newline themselves; the status line
        // gets one added.
        tree.write("/sys/class/drm/" + name + "/device/gpu_busy_percent", busy);
        tree.write("/sys/class/drm/" + name + "/device/power/runtime_status", status + "\n");
    }

    void supply(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string folder = "/sys/class/power_supply/" + name + "/";
        // Only the named files are written, so a second call for the same supply changes one value
        // and leaves the rest as they were.
        for (const auto& [file, value] : files) tree.write(folder + file, value + "\n");
    }

    SysrootTree tree;
};

TEST_F(LinuxIORegistryTest, OneAcceleratorPerCardThatReportsItsLoadInCardOrder) {
    EXPECT_TRUE(utilizations().empty());
    card("card10", "10\n");
    card("card2", "2\n");
    card("card0-DP-1", "99\n");  // a connector, not a card
    card("renderD128", "98\n");
    tree.write("/sys/class/drm/card1/device/vendor", "0x8086\n");  // no load figure: no service
    // Cards sort by number, so card2 precedes card10. The connector and the render node do have
    // load files here, so it is their names that exclude them.
    EXPECT_EQ(utilizations(), (std::vector<int64_t>{2, 10}));
}

TEST_F(LinuxIORegistryTest, SleepingOrUnreadableCardGivesNoStatistics) {
    card("card0", "90\n", "suspended");
    card("card1", "busy\n");
    card("card2", "37\n");
    // A sleeping or unreadable card keeps its place in the list, so the figures of the cards after
    // it do not shift.
    EXPECT_EQ(utilizations(), (std::vector<int64_t>{-1, -1, 37}));
}

TEST_F(LinuxIORegistryTest, ReleasedEntriesHaveNoProperties) {
    card("card0", "5\n");
    auto r = registry();
    auto entries = r->matchingServices("IOAccelerator");
    ASSERT_EQ(entries->size(), 1u);
    r->release(entries->front());
    EXPECT_FALSE(r->properties(entries->front()));
    EXPECT_FALSE(r->property(entries->front(), "PerformanceStatistics"));
    // A class that is not served gives an empty list, not a failed call.
    EXPECT_TRUE(r->matchingServices("AppleSMC")->empty());
    EXPECT_FALSE(r->matchingService("AppleSMC"));
}

TEST_F(LinuxIORegistryTest, BatteryPropertiesFromThePowerSupply) {
    supply("AC", {{"type", "Mains"}, {"online", "0"}});
    supply("BAT0", {{"type", "Battery"},
                    {"present", "1"},
                    {"status", "Discharging"},
                    {"capacity", "85"},
                    {"charge_full", "4500000"},
                    {"charge_full_design", "5000000"},
                    {"cycle_count", "123"}});
    // Charge files count in millionths of an ampere-hour and the properties in thousandths, so
    // 4500000 becomes 4500. Capacity is already a percentage, hence the maximum of 100.
    // ExternalConnected comes from the AC supply's online file.
    const RegistryDictionary expected{
        {"BatteryInstalled", true}, {"CurrentCapacity", 85}, {"MaxCapacity", 100},  {"NominalChargeCapacity", 4500},
        {"DesignCapacity", 5000},   {"CycleCount", 123},     {"IsCharging", false}, {"ExternalConnected", false}};
    auto b = battery();
    // Equal sizes together with the key check in the loop rule out an extra property as well as a
    // missing one.
    ASSERT_EQ(b.size(), expected.size());
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(b.count(key)) << key;
        // Each value is compared both as a number and as a boolean, since the table mixes the two
        // kinds.
        EXPECT_EQ(b.at(key).integerValue(), value.integerValue()) << key;
        EXPECT_EQ(b.at(key).boolValue(), value.boolValue()) << key;
    }
}

TEST_F(LinuxIORegistryTest, EnergyOnlyBatteryConvertsOverTheDesignVoltage) {
    supply("BAT1", {{"type", "Battery"},
                    {"energy_full", "50160000"},
                    {"energy_full_design", "57000000"},
                    {"voltage_min_design", "11400000"}});
    auto b = battery();
    EXPECT_EQ(b.at("NominalChargeCapacity").integerValue(), 4400);  // 50.16 Wh / 11.4 V
    // 57 Wh / 11.4 V is 5 Ah, or 5000 mAh.
    EXPECT_EQ(b.at("DesignCapacity").integerValue(), 5000);
    // With zero volts there is nothing to divide by, so the property is left out.
    supply("BAT1", {{"voltage_min_design", "0"}});
    EXPECT_FALSE(battery().count("DesignCapacity"));
}

TEST_F(LinuxIORegistryTest, ChargingAndExternalPower) {
    supply("BAT0", {{"type", "Battery"}, {"status", "Charging"}});
    supply("ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}});
    auto b = battery();
    EXPECT_EQ(b.at("IsCharging").boolValue(), true);
    // A USB supply that is online counts as external power just as a mains one does.
    EXPECT_EQ(b.at("ExternalConnected").boolValue(), true);
    // No present file was written, so the property is absent rather than assumed true.
    EXPECT_FALSE(b.count("BatteryInstalled"));
}

TEST_F(LinuxIORegistryTest, UnreadableFilesLeaveTheirPropertyOut) {
    // Each value breaks the whole-number rule in its own way, and there is no status file at all,
    // so IsCharging is missing too.
    supply("BAT0",
           {{"type", "Battery"}, {"present", "yes"}, {"capacity", "85%"}, {"cycle_count", ""}, {"charge_full", "4.5"}});
    auto b = battery();
    for (const char* key : {"BatteryInstalled", "CurrentCapacity", "CycleCount", "NominalChargeCapacity", "IsCharging"})
        EXPECT_FALSE(b.count(key)) << key;
    EXPECT_EQ(b.at("MaxCapacity").integerValue(), 100);
}

TEST_F(LinuxIORegistryTest, OnlyTheSystemBatteryIsTheBattery) {
    supply("AC", {{"type", "Mains"}, {"online", "1"}});
    EXPECT_TRUE(battery().empty());  // no battery: no service
    supply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "40"}});
    EXPECT_TRUE(battery().empty());  // a mouse's battery is not the machine's
    supply("BAT1", {{"type", "Battery"}, {"capacity", "60"}});
    // BAT0 is written after BAT1 and still wins, so the choice follows the name and not the order
    // of creation.
    supply("BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "0"}});
    auto b = battery();  // the first one
    // Zero is a real reading here and must not be confused with an absent one.
    EXPECT_EQ(b.at("CurrentCapacity").integerValue(), 0);
    EXPECT_EQ(b.at("BatteryInstalled").boolValue(), false);
}

// A card or battery that comes is found within a minute; in between, the
// class folders are not listed again on every sample.
TEST_F(LinuxIORegistryTest, NewCardsAndBatteriesAreFoundWithinAMinuteOfListing) {
    using namespace std::chrono_literals;
    // The registry's clock returns this variable by reference, so adding to it below moves the
    // registry's time without waiting.
    auto now = std::chrono::steady_clock::time_point(1000s);
    // The mains supply makes the folder exist before it is watched, and gives the first listing
    // something that is not a battery.
    tree.write("/sys/class/power_supply/AC/type", "Mains\n");
    testing::OpenCounter opens;
    // Watching starts before the registry is made, so its first listing is counted.
    opens.watch(tree.path("/sys/class/power_supply"));
    auto r = linux_machine::makeIORegistry(tree.sysroot(), [&now] { return now; });
    auto services = [&](const char* className) {
        auto found = r->matchingServices(className);
        // Every entry is released before returning, so repeated samples do not pile up open
        // entries.
        for (RegistryEntry e : *found) r->release(e);
        return found->size();
    };
    EXPECT_EQ(services("IOAccelerator"), 0u);  // no /sys/class/drm at all
    EXPECT_EQ(services("AppleSmartBattery"), 0u);

    card("card0", "10\n");
    supply("BAT0", {{"type", "Battery"}, {"capacity", "80"}});
    now += 59s;
    for (int sample = 0; sample < 10; ++sample) {
        EXPECT_EQ(services("IOAccelerator"), 0u);
        EXPECT_EQ(services("AppleSmartBattery"), 0u);
    }
    // Twenty queries at an age of 59 seconds caused no second opening of the folder.
    EXPECT_EQ(opens.opens(tree.path("/sys/class/power_supply")), 1);

    now += 1s;
    // At exactly 60 seconds the listing is old enough to be made again.
    EXPECT_EQ(services("IOAccelerator"), 1u);
    EXPECT_EQ(services("AppleSmartBattery"), 1u);
    // One further opening serves the new listing.
    EXPECT_EQ(opens.opens(tree.path("/sys/class/power_supply")), 2);
    // The battery's external-power figure uses the same listing.
    auto entry = r->matchingService("AppleSmartBattery");
    ASSERT_TRUE(entry);
    EXPECT_EQ(r->properties(*entry)->at("ExternalConnected").boolValue(), false);
    r->release(*entry);
    EXPECT_EQ(opens.opens(tree.path("/sys/class/power_supply")), 2);
}

}  // namespace
}  // namespace kelvora::platform
