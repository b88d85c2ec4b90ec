/*
 * Checks how battery properties from a fake registry turn into a BatteryInfo, including which key
 * wins when several could supply a figure. Most tests go through the fixture's read(), which puts
 * a single battery service in the registry, reads it and checks that the handles were given back.
 * The last test calls batteryInt directly, the lookup that tries the top level before the nested
 * BatteryData dictionary. A missing figure leaves its field empty, while a missing battery empties
 * the whole result.
 */
#include <gtest/gtest.h>

#include "readers/battery_reader.h"
#include "support/fake_machine.h"

namespace kelvora {
namespace {

using platform::RegistryDictionary;

class BatteryReaderTest : public ::testing::Test {
protected:
    std::optional<BatteryInfo> read(RegistryDictionary properties) {
        // Assigning replaces the service of an earlier read, so one test can call read() several
        // times without the cases mixing.
        registry.services = {{"AppleSmartBattery", std::move(properties)}};
        auto info = readBattery(registry);
        // Checked here so that each property set, including those that give no battery, also
        // proves that whatever the registry handed out was released.
        EXPECT_EQ(registry.released, registry.handedOut);
        return info;
    }

    testing::FakeRegistry registry;
};

TEST_F(BatteryReaderTest, TypicalBattery) {
    auto b = read({{"MaxCapacity", 100},
                   {"CurrentCapacity", 85},
                   {"NominalChargeCapacity", 4500},
                   {"DesignCapacity", 5000},
                   {"CycleCount", 123},
                   {"IsCharging", true},
                   {"ExternalConnected", true}});
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(*b->percent, 0.85);
    // Health is 4500 / 5000. The MaxCapacity of 100 serves for the percentage, 85 / 100, and not
    // as a capacity in mAh.
    EXPECT_DOUBLE_EQ(*b->healthPercent, 0.9);
    EXPECT_EQ(b->maxCapacityMAh, 4500);
    EXPECT_EQ(b->designCapacityMAh, 5000);
    EXPECT_EQ(b->cycleCount, 123);
    EXPECT_TRUE(b->isCharging);
    EXPECT_TRUE(b->onACPower);
}

TEST_F(BatteryReaderTest, FullChargeCapacityFallsBackToRawThenToALargeMaxCapacity) {
    struct Case {
        RegistryDictionary properties;
        std::optional<int64_t> fullCharge;
        std::optional<double> health;
    };
    // MaxCapacity can be a percentage or a capacity in mAh. Up to 200 it is taken as a percentage
    // and gives no full charge figure; from 201 it counts as mAh. NominalChargeCapacity comes
    // first, then AppleRawMaxCapacity, then this. Health also needs a design capacity above zero.
    const std::vector<Case> cases = {
        {{{"MaxCapacity", 100}, {"DesignCapacity", 5000}}, std::nullopt, std::nullopt},  // a percentage
        {{{"MaxCapacity", 200}, {"DesignCapacity", 5000}}, std::nullopt, std::nullopt},
        {{{"MaxCapacity", 201}, {"DesignCapacity", 5000}}, 201, 201.0 / 5000},
        {{{"MaxCapacity", 4800}, {"DesignCapacity", 5000}}, 4800, 0.96},
        {{{"AppleRawMaxCapacity", 4000}, {"MaxCapacity", 4800}, {"DesignCapacity", 5000}}, 4000, 0.8},
        {{{"NominalChargeCapacity", 4500}, {"AppleRawMaxCapacity", 4000}, {"DesignCapacity", 5000}}, 4500, 0.9},
        {{{"NominalChargeCapacity", 5200}, {"DesignCapacity", 5000}}, 5200, 1.0},  // health capped at 1
        {{{"NominalChargeCapacity", 4500}, {"DesignCapacity", 0}}, 4500, std::nullopt},
        {{{"NominalChargeCapacity", 4500}}, 4500, std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto b = read(cases[i].properties);
        ASSERT_TRUE(b);
        // Comparing the optionals themselves covers the empty cases too, without dereferencing
        // them.
        EXPECT_EQ(b->maxCapacityMAh, cases[i].fullCharge) << "case " << i;
        EXPECT_EQ(b->healthPercent, cases[i].health) << "case " << i;
    }
}

TEST_F(BatteryReaderTest, PercentUsesMaxCapacityWhateverItsSize) {
    EXPECT_DOUBLE_EQ(*read({{"MaxCapacity", 4000}, {"CurrentCapacity", 3000}})->percent, 0.75);
    // 104 of 100 would be 1.04, so the fraction is capped at 1.
    EXPECT_DOUBLE_EQ(*read({{"MaxCapacity", 100}, {"CurrentCapacity", 104}})->percent, 1.0);
    // A zero maximum gives no percentage instead of a division by zero, and a missing one is not
    // assumed to be 100.
    EXPECT_FALSE(read({{"MaxCapacity", 0}, {"CurrentCapacity", 0}})->percent);
    EXPECT_FALSE(read({{"CurrentCapacity", 50}})->percent);
}

TEST_F(BatteryReaderTest, BatteryInstalledFalseMeansNoBattery) {
    EXPECT_FALSE(read({{"BatteryInstalled", false}, {"CurrentCapacity", 50}}));
    EXPECT_TRUE(read({{"BatteryInstalled", true}}));
    EXPECT_TRUE(read({{"BatteryInstalled", 0}}));  // not a Boolean: read on
    // Even a service without properties counts as a battery; its fields just stay empty.
    EXPECT_TRUE(read({}));
}

TEST_F(BatteryReaderTest, BatteryDataIsConsultedOnlyForKeysMissingAtTheTop) {
    RegistryDictionary data{{"DesignCapacity", 5000},
                            {"CycleCount", 77},
                            {"NominalChargeCapacity", 4000},
                            {"IsCharging", true},
                            {"ExternalConnected", true}};
    auto b = read({{"BatteryData", data}, {"NominalChargeCapacity", 4500}});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->designCapacityMAh, 5000);  // only in BatteryData
    EXPECT_EQ(b->cycleCount, 77);
    EXPECT_EQ(b->maxCapacityMAh, 4500);  // the top level wins
    EXPECT_FALSE(b->isCharging);         // the Booleans never look inside
    EXPECT_FALSE(b->onACPower);

    // A top-level value that is not a number hides the one in BatteryData.
    b = read({{"BatteryData", data}, {"CycleCount", "many"}});
    EXPECT_FALSE(b->cycleCount);
    // BatteryData that is not a dictionary counts as empty.
    b = read({{"BatteryData", 5}, {"CycleCount", 3}});
    EXPECT_EQ(b->cycleCount, 3);
}

TEST_F(BatteryReaderTest, NoServiceOrUnreadablePropertiesGiveNoBattery) {
    EXPECT_FALSE(readBattery(registry));
    // A service of another class is not taken for a battery, though it has a battery key.
    registry.services = {{"IOAccelerator", {{"CurrentCapacity", 5}}}};
    EXPECT_FALSE(readBattery(registry));
}

TEST(BatteryInt, TopLevelThenBatteryData) {
    // B is present at the top but is a Boolean, so the lookup ends there and the 9 in data is not
    // used. F shows that a fraction is cut off, not rounded: 2.9 gives 2.
    const RegistryDictionary top{{"A", 1}, {"B", true}, {"F", 2.9}};
    const RegistryDictionary data{{"A", 9}, {"B", 9}, {"C", 3}};
    EXPECT_EQ(batteryInt(top, data, "A"), 1);
    EXPECT_FALSE(batteryInt(top, data, "B"));
    EXPECT_EQ(batteryInt(top, data, "C"), 3);
    EXPECT_EQ(batteryInt(top, data, "F"), 2);
    EXPECT_FALSE(batteryInt(top, data, "D"));
}

}  // namespace
}  // namespace kelvora
