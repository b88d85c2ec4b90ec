/*
 * Checks HIDThermal against a simulated HID system, from setting the matching on creation to
 * repeated temperature reads. The service list is fetched on the first read and then kept, whether
 * or not that fetch succeeded. Later reads ask the kept services for new events but do not ask for
 * their names again. The counters in the simulation show which calls were really made.
 */
#include <gtest/gtest.h>

#include "readers/hid_thermal.h"
#include "support/simulated_hid.h"

namespace kelvora {
namespace {

using testing::SimulatedHIDSystem;

TEST(HIDThermal, CreationSetsTheTemperatureMatching) {
    SimulatedHIDSystem system;
    // A refused client makes create() return null, so callers have to check the result before
    // reading.
    system.refusesClient = true;
    EXPECT_EQ(HIDThermal::create(system), nullptr);
    system.refusesClient = false;
    ASSERT_NE(HIDThermal::create(system), nullptr);
    ASSERT_TRUE(system.matching);
    // The matching must be in place once create() returns, as it selects the temperature sensors
    // among the HID services.
    EXPECT_EQ(system.matching->at("PrimaryUsagePage").integerValue(), 0xFF00);
    EXPECT_EQ(system.matching->at("PrimaryUsage").integerValue(), 5);
    EXPECT_EQ(system.serviceListFetches, 0);  // loaded on first read only
}

TEST(HIDThermal, ReadsOneEventPerServiceInOrderWithProductNames) {
    SimulatedHIDSystem system;
    system.addService("PMU tdie1", 45.5);
    system.addService(std::nullopt, 30);  // no Product
    system.addService(int64_t{7}, 31);    // not a string
    system.addService("NAND CH0 temp", 40);
    system.addService("NAND CH0 temp", 41);  // duplicates each give a reading
    auto quiet = system.addService("Board", std::nullopt);
    system.addService("hot", 500);  // no range check here
    auto hid = HIDThermal::create(system);

    // Board has no event yet and is left out, while missing or non-string names become "unknown".
    // The 500 is passed on as it is.
    EXPECT_EQ(hid->readTemperatures(), (std::vector<SensorReading>{{"PMU tdie1", 45.5, TempSource::hid},
                                                                   {"unknown", 30, TempSource::hid},
                                                                   {"unknown", 31, TempSource::hid},
                                                                   {"NAND CH0 temp", 40, TempSource::hid},
                                                                   {"NAND CH0 temp", 41, TempSource::hid},
                                                                   {"hot", 500, TempSource::hid}}));
    quiet->temperature = 25;  // a service without an event is asked again next time
    auto second = hid->readTemperatures();
    EXPECT_EQ(second.size(), 7u);
    // Board takes the place it has in the service list, before "hot", so indexes shift when a
    // quiet service starts to answer.
    EXPECT_EQ(second[5], (SensorReading{"Board", 25, TempSource::hid}));
    // Two reads ask for two events, but the name is fetched once and kept.
    EXPECT_EQ(quiet->eventReads, 2);
    EXPECT_EQ(quiet->propertyReads, 1);
    EXPECT_EQ(system.serviceListFetches, 1);
}

TEST(HIDThermal, FailedServiceListIsNotFetchedAgain) {
    SimulatedHIDSystem system;
    system.listFails = true;
    system.addService("PMU tdie1", 45);
    auto hid = HIDThermal::create(system);
    EXPECT_TRUE(hid->readTemperatures().empty());
    system.listFails = false;
    // The list would succeed now, yet the object stays empty for good; getting sensors takes a new
    // one.
    EXPECT_TRUE(hid->readTemperatures().empty());
    EXPECT_EQ(system.serviceListFetches, 1);
}

TEST(HIDThermal, AListWithAHoleGivesNoServices) {
    SimulatedHIDSystem system;
    system.addService("PMU tdie1", 45);
    // One null entry discards the whole list, including the good service before it.
    system.services.push_back(nullptr);
    auto hid = HIDThermal::create(system);
    EXPECT_TRUE(hid->readTemperatures().empty());
}

TEST(HIDThermal, ServicesAddedLaterAreNotSeen) {
    SimulatedHIDSystem system;
    system.addService("PMU tdie1", 45);
    auto hid = HIDThermal::create(system);
    EXPECT_EQ(hid->readTemperatures().size(), 1u);
    // The simulation's list grows, but the reader goes on with the one from its first read.
    system.addService("PMU tdie2", 46);
    EXPECT_EQ(hid->readTemperatures().size(), 1u);
}

}  // namespace
}  // namespace kelvora
