/*
 * Builds hwmon folders in a temporary tree and reads them back as HID temperature services. The
 * fixture's helpers write the chip and sensor files, and sensors() then goes the way a client
 * does: create a client, set the matching, copy the services, and ask each for its product name
 * and temperature event. Every call builds a new event system, so it sees the tree as it stands at
 * that moment.
 */
#include <gtest/gtest.h>

#include "platform/linux/linux_machine.h"
#include "support/sysroot_tree.h"

namespace kelvora::platform {
namespace {

using kelvora::testing::SysrootTree;

// One service flattened for comparison; an empty celsius means the service was listed but gave no
// event.
struct Sensor {
    std::string product;
    std::optional<double> celsius;
    bool operator==(const Sensor&) const = default;
};

class HwmonSensorsTest : public ::testing::Test {
protected:
    void chip(int n, const std::string& name) { tree.write(folder(n) + "/name", name + "\n"); }
    void temp(int chip, int n, const std::string& input, const std::string& label = "") {
        // The input is written exactly as passed, without an added newline, so a test can also
        // write an empty or malformed file.
        tree.write(folder(chip) + "/temp" + std::to_string(n) + "_input", input);
        // An empty label creates no label file, which is how the fallback to names such as "temp1"
        // is reached.
        if (!label.empty()) tree.write(folder(chip) + "/temp" + std::to_string(n) + "_label", label + "\n");
    }
    static std::string folder(int n) { return "/sys/class/hwmon/hwmon" + std::to_string(n); }

    std::vector<Sensor> sensors(const RegistryDictionary& matching = {{"PrimaryUsagePage", int64_t{0xFF00}},
                                                                      {"PrimaryUsage", int64_t{5}}}) {
        auto client = linux_machine::makeHIDEventSystem(tree.sysroot())->createClient();
        client->setMatching(matching);
        const auto services = client->copyServices();
        std::vector<Sensor> out;
        for (const auto& service : services.value()) {
            auto product = service->copyProperty("Product");
            auto event = service->copyEvent(hidTemperatureEventType);
            out.push_back({*product->stringValue(),
                           event ? std::optional(event->floatValue(hidTemperatureLevelField)) : std::nullopt});
        }
        return out;
    }

    SysrootTree tree;
};

TEST_F(HwmonSensorsTest, NamesCarryRoleChipAndLabelInChipThenIndexOrder) {
    chip(10, "acpitz");
    temp(10, 1, "27800\n");
    chip(2, "coretemp");
    temp(2, 10, "55000\n", "Core 8");
    temp(2, 1, "62000\n", "Package id 0");
    temp(2, 2, "-1500\n", "Core 0");
    chip(3, "nvme");
    temp(3, 1, "38850\n", "Composite");
    chip(4, "BAT0");
    temp(4, 1, "30100\n");
    chip(5, "amdgpu");
    temp(5, 1, "52000\n", "edge");
    chip(6, "k10temp");
    temp(6, 1, "65500\n", "Tctl");
    tree.write("/sys/class/hwmon/hwmon7/temp1_input", "40000\n");  // a chip without a name
    tree.write("/sys/class/hwmon/other/temp1_input", "40000\n");   // not a chip folder

    // Folder and sensor numbers sort as numbers: hwmon2 comes before hwmon10, and temp2 before
    // temp10, where text order would reverse both. Inputs are thousandths of a degree, so 38850
    // reads as 38.85 and -1500 as -1.5. A chip without a known role, like acpitz, gets no prefix,
    // and one without a name file goes by its folder name.
    EXPECT_EQ(sensors(), (std::vector<Sensor>{{"CPU coretemp Package id 0", 62.0},
                                              {"CPU coretemp Core 0", -1.5},
                                              {"CPU coretemp Core 8", 55.0},
                                              {"SSD nvme Composite", 38.85},
                                              {"Battery BAT0 temp1", 30.1},
                                              {"GPU amdgpu edge", 52.0},
                                              {"CPU k10temp Tctl", 65.5},
                                              {"hwmon7 temp1", 40.0},
                                              {"acpitz temp1", 27.8}}));
}

TEST_F(HwmonSensorsTest, GarbageGivesNoEventAndStopsNothing) {
    chip(0, "nvme");
    temp(0, 1, "hot\n", "Composite");
    temp(0, 2, "", "Sensor 1");
    temp(0, 3, "41000 42000\n", "Sensor 2");
    temp(0, 4, "45000\n", "Sensor 3");
    // The three bad sensors stay in the list with their names; only their temperature is absent,
    // and the good one after them is still read.
    EXPECT_EQ(sensors(), (std::vector<Sensor>{{"SSD nvme Composite", std::nullopt},
                                              {"SSD nvme Sensor 1", std::nullopt},
                                              {"SSD nvme Sensor 2", std::nullopt},
                                              {"SSD nvme Sensor 3", 45.0}}));
}

TEST_F(HwmonSensorsTest, NamesThatAreNotUTF8CarryReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    // The literal is split because a hex escape takes every hex digit that follows, so the "c" of
    // "ctl" would otherwise become part of \xff.
    chip(0,
         "fan\xff"
         "ctl");
    // These two bytes begin a three-byte sequence that never ends; together they become one
    // replacement character, not two.
    temp(0, 1, "50000\n", "Package \xe2\x82");
    chip(1, "nvme");
    temp(1, 1, "38000\n", "Comp\xc3\xa9site");  // valid UTF-8 stays as it is
    EXPECT_EQ(sensors(),
              (std::vector<Sensor>{{"fan" + r + "ctl Package " + r, 50.0}, {"SSD nvme Comp\xc3\xa9site", 38.0}}));
}

TEST_F(HwmonSensorsTest, SuspendedChipGivesNoEventUntilItWakes) {
    chip(0, "amdgpu");
    temp(0, 1, "52000\n", "edge");
    tree.write(folder(0) + "/device/power/runtime_status", "suspended\n");
    // The input file still holds a readable 52000, so it is the runtime status alone that
    // withholds the event.
    EXPECT_EQ(sensors(), (std::vector<Sensor>{{"GPU amdgpu edge", std::nullopt}}));
    tree.write(folder(0) + "/device/power/runtime_status", "active\n");
    EXPECT_EQ(sensors(), (std::vector<Sensor>{{"GPU amdgpu edge", 52.0}}));
}

TEST_F(HwmonSensorsTest, OnlyTheTemperatureMatchingFindsServices) {
    chip(0, "coretemp");
    temp(0, 1, "50000\n", "Package id 0");
    EXPECT_EQ(sensors({{"PrimaryUsagePage", int64_t{1}}, {"PrimaryUsage", int64_t{6}}}), std::vector<Sensor>{});
    // The same tree gives one service under the default matching, which shows that the empty
    // result above came from the matching and not from a missing sensor.
    EXPECT_EQ(sensors().size(), 1u);
}

TEST_F(HwmonSensorsTest, NoHwmonMeansNoServices) { EXPECT_EQ(sensors(), std::vector<Sensor>{}); }

}  // namespace
}  // namespace kelvora::platform
