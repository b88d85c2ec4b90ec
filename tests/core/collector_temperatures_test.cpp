/*
 * Checks how the collector combines temperatures from two simulated sources, SMC keys and HID
 * services, and when it leaves HID alone. A test registers keys and services on the simulators,
 * which the fixture shares with the fake machine, and then samples. The collector is built on
 * first use, so the sensors registered before that are in place when it starts. Read counters on
 * the simulators show which source was really consulted, not just which value won.
 */
#include <gtest/gtest.h>

#include "core/collector.h"
#include "support/fake_machine.h"
#include "support/simulated_hid.h"
#include "support/simulated_smc.h"

namespace kelvora {
namespace {

using testing::fltBytes;
using testing::sp78Bytes;
using testing::ui8Bytes;

class CollectorTemperaturesTest : public ::testing::Test {
protected:
    // The fixture keeps its own pointers to both simulators, so tests can add sensors and read the
    // counters after the machine has them.
    CollectorTemperaturesTest() {
        fake.smc = smc;
        fake.hid = hid;
    }

    Collector& theCollector() {
        // Built once and kept, so repeated samples in a test go to the same collector.
        if (!collector) collector = std::make_unique<Collector>(fake.machine());
        return *collector;
    }
    MacSnapshot sample(SampleParts parts) { return theCollector().sample(parts).get(); }

    testing::FakeMachine fake;
    std::shared_ptr<testing::SimulatedSMC> smc = std::make_shared<testing::SimulatedSMC>();
    std::shared_ptr<testing::SimulatedHIDSystem> hid = std::make_shared<testing::SimulatedHIDSystem>();
    std::unique_ptr<Collector> collector;
};

TEST_F(CollectorTemperaturesTest, OrdinarySampleWithSMCCPUNeverTouchesHID) {
    smc->addKey("TC0P", "sp78", sp78Bytes(52));
    smc->addKey("TG0D", "sp78", sp78Bytes(60));
    smc->addKey("TB0T", "sp78", sp78Bytes(30));
    smc->addKeyCount();
    hid->addService("PMU tdie1", 70);
    hid->addService("gas gauge battery", 31);

    for (int i = 0; i < 3; ++i) {
        auto s = sample(SampleParts::none);
        ASSERT_TRUE(s.temperatures);
        EXPECT_EQ(s.temperatures->cpuAverage, 52);
        EXPECT_FALSE(s.temperatures->gpu);      // GPU keys not asked for
        EXPECT_FALSE(s.temperatures->battery);  // outside the CPU group
    }
    // TC0P alone gave a CPU figure, so three samples in a row fetched neither the service list nor
    // an event, although HID had a sensor at 70 to offer.
    EXPECT_EQ(hid->serviceListFetches, 0);
    EXPECT_EQ(hid->eventReads(), 0);
    EXPECT_EQ(smc->valueReads.count("TB0T"), 0u);

    auto withGPU = sample(SampleParts::gpuTemperature);
    EXPECT_EQ(withGPU.temperatures->gpu, 60);
    EXPECT_EQ(hid->eventReads(), 0);
}

TEST_F(CollectorTemperaturesTest, FullSampleMergesHIDAfterSMC) {
    smc->addKey("TC0P", "sp78", sp78Bytes(52));
    smc->addKey("TB0T", "sp78", sp78Bytes(30));
    smc->addKeyCount();
    hid->addService("PMU tdie1", 70);
    hid->addService("gas gauge battery", 31);

    auto s = sample(SampleParts::all);
    ASSERT_TRUE(s.temperatures);
    EXPECT_EQ(s.temperatures->cpuAverage, 52);
    EXPECT_EQ(s.temperatures->battery, 31);
    // The CPU keeps the SMC's 52 although HID offers 70, while the battery figure is HID's 31 and
    // not the 30 under TB0T.
    EXPECT_EQ(s.temperatures->sources, (std::map<std::string, std::string>{{"cpu", "SMC"}, {"battery", "HID"}}));
    EXPECT_EQ(hid->eventReads(), 2);
}

TEST_F(CollectorTemperaturesTest, OrdinarySampleFallsBackToHIDWithoutAPlausibleSMCCPU) {
    smc->addKey("TC0P", "sp78", sp78Bytes(0));  // implausible
    smc->addKeyCount();
    hid->addService("CPU coretemp Package id 0", 61);
    // A key that reads as 0 does not count as a CPU figure, so even the plain sample goes on to
    // HID.
    auto s = sample(SampleParts::none);
    ASSERT_TRUE(s.temperatures);
    EXPECT_EQ(s.temperatures->cpuAverage, 61);
    EXPECT_EQ(s.temperatures->sources.at("cpu"), "HID");
}

TEST_F(CollectorTemperaturesTest, NoReadingsAnywhereLeavesTemperaturesAbsent) {
    smc->addKey("FNum", "ui8 ", ui8Bytes(1));
    smc->addKey("F0Ac", "flt ", fltBytes(1500));
    hid->addService("CPU k10temp Tctl", std::nullopt);
    auto s = sample(SampleParts::all);
    // The HID service exists but has no value, so the whole optional stays empty. The fans below
    // still come through.
    EXPECT_FALSE(s.temperatures);
    EXPECT_EQ(s.fanCount, 1);
    EXPECT_EQ(s.fans, (std::vector<FanReading>{{1500, std::nullopt}}));
}

TEST_F(CollectorTemperaturesTest, RawSensorValuesListBothSourcesLaterNamesWinning) {
    smc->addKey("TC0P", "sp78", sp78Bytes(52));
    smc->addKey("TB0T", "sp78", sp78Bytes(30));
    smc->addKeyCount();
    hid->addService("SSD nvme Composite", 40);
    // Both services share one name and so one entry, where 42 replaces 40.
    hid->addService("SSD nvme Composite", 42);
    EXPECT_EQ(theCollector().rawSensorValues().get(),
              (Collector::RawSensorValues{{"HID:SSD nvme Composite", 42}, {"SMC:TC0P", 52}, {"SMC:TB0T", 30}}));
}

}  // namespace
}  // namespace kelvora
