/*
 * Pins down how named temperature readings are sorted into groups and then reduced to one summary.
 * The classify table fixes the naming rules, and the summarize tests rely on them, because a
 * reading's name and source decide which group it lands in. Within a group one source wins
 * outright: SMC for cpu and gpu, HID for battery, ssd and other. Where the preferred source has no
 * reading, the tests expect the other one to be used. Sums and means are compared exactly, so the
 * inputs are numbers a double holds without rounding.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "readers/sensor_summary.h"

namespace kelvora {
namespace {

// The source is part of each case because the same name can land differently: TC0P is cpu from SMC
// but other from HID.
struct ClassifyCase {
    const char* name;
    TempSource source;
    SensorGroup group;
};

TEST(Classify, SMCAndHIDNamingRules) {
    // Near misses sit beside the hits. TC0P is cpu, while TCXC, with a letter in the third place,
    // and the two-character TC both fall to other.
    const ClassifyCase cases[] = {
        {"TC0P", TempSource::smc, SensorGroup::cpu},
        {"TCXC", TempSource::smc, SensorGroup::other},
        {"TG0D", TempSource::smc, SensorGroup::gpu},
        {"TGXX", TempSource::smc, SensorGroup::other},
        {"Tp09", TempSource::smc, SensorGroup::cpu},
        {"Te05", TempSource::smc, SensorGroup::cpu},
        {"Tg0f", TempSource::smc, SensorGroup::gpu},
        {"TH0a", TempSource::smc, SensorGroup::ssd},
        {"TN0n", TempSource::smc, SensorGroup::ssd},
        {"TB1T", TempSource::smc, SensorGroup::battery},
        {"TA0P", TempSource::smc, SensorGroup::other},
        {"TC", TempSource::smc, SensorGroup::other},
        {"tp09", TempSource::smc, SensorGroup::other},  // SMC prefixes are case-sensitive
        {"Sensor TDIE 3", TempSource::hid, SensorGroup::cpu},
        {"Board temp 7", TempSource::hid, SensorGroup::other},
        {"NAND ch0", TempSource::hid, SensorGroup::ssd},
        {"Cluster pACC 2", TempSource::hid, SensorGroup::cpu},
        {"eACC MTR Temp Sensor0", TempSource::hid, SensorGroup::cpu},
        {"SOC MTR Temp Sensor1 scc", TempSource::hid, SensorGroup::cpu},
        {"Gas Gauge Battery", TempSource::hid, SensorGroup::battery},
        {"gas gauge", TempSource::hid, SensorGroup::battery},
        {"GPU tdie 1", TempSource::hid, SensorGroup::gpu},   // gpu before tdie
        {"SSD battery", TempSource::hid, SensorGroup::ssd},  // ssd before battery
        {"TC0P", TempSource::hid, SensorGroup::other},       // HID names ignore the SMC rule
        {"CPU coretemp Package id 0", TempSource::hid, SensorGroup::cpu},
        {"SSD nvme Composite", TempSource::hid, SensorGroup::ssd},
        {"acpitz temp1", TempSource::hid, SensorGroup::other},
    };
    for (const auto& c : cases) EXPECT_EQ(classify(c.name, c.source), c.group) << c.name;
}

SensorReading smc(const char* key, double v) { return {key, v, TempSource::smc}; }
SensorReading hid(const char* name, double v) { return {name, v, TempSource::hid}; }

TEST(Summarize, EmptyListGivesNothing) { EXPECT_EQ(summarize({}), TemperatureSummary{}); }

TEST(Summarize, ImplausibleValuesAreDropped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The plausible range leaves out 0 and includes 130. Only 130 and 0.5 survive here, giving a
    // mean of 65.25 and a maximum of 130.
    auto s = summarize({smc("TC0P", 0), smc("TC1P", -5), smc("TC2P", 131), smc("TC3P", nan), smc("TC4P", inf),
                        smc("TC5P", -inf), smc("TC6P", 130), smc("TC7P", 0.5)});
    EXPECT_EQ(s.cpuAverage, (130 + 0.5) / 2);
    EXPECT_EQ(s.cpuMax, 130);

    // When every reading is dropped the result equals a default summary, so no source is recorded
    // either.
    auto none = summarize({smc("TC0P", 0), hid("NAND", 200)});
    EXPECT_EQ(none, TemperatureSummary{});
}

TEST(Summarize, CPUAndGPUPreferSMC) {
    // The HID values are the hotter ones on purpose: mixing them in would give a cpu mean of 60
    // and a maximum of 90.
    auto s = summarize({hid("PMU tdie1", 90), smc("TC0P", 40), smc("TC1P", 50), hid("GPU die", 80), smc("TG0D", 60)});
    EXPECT_EQ(s.cpuAverage, 45);
    EXPECT_EQ(s.cpuMax, 50);
    EXPECT_EQ(s.gpu, 60);
    EXPECT_EQ(s.sources, (std::map<std::string, std::string>{{"cpu", "SMC"}, {"gpu", "SMC"}}));

    // The source is chosen for each group separately, so cpu can come from HID while battery comes
    // from SMC.
    auto hidOnly = summarize({hid("PMU tdie1", 40), hid("pACC MTR Temp Sensor2", 50), smc("TB0T", 30)});
    EXPECT_EQ(hidOnly.cpuAverage, 45);
    EXPECT_EQ(hidOnly.cpuMax, 50);
    EXPECT_EQ(hidOnly.battery, 30);
    EXPECT_EQ(hidOnly.sources, (std::map<std::string, std::string>{{"cpu", "HID"}, {"battery", "SMC"}}));
}

TEST(Summarize, BatterySSDAndOtherPreferHID) {
    // Battery is a mean, (31 + 33) / 2 = 32, while ssd is the maximum of 40 and 50. The hotter SMC
    // values 70 and 99 would show up if the sources were mixed.
    auto s = summarize({smc("TB0T", 20), hid("gas gauge battery", 31), hid("Battery 2", 33), smc("TH0a", 70),
                        hid("NAND CH0 temp", 40), hid("NAND CH1 temp", 50), smc("TA0P", 99), hid("Board", 25)});
    EXPECT_EQ(s.battery, 32);
    EXPECT_EQ(s.ssd, 50);
    EXPECT_EQ(s.other, 25);
    EXPECT_EQ(s.sources, (std::map<std::string, std::string>{{"battery", "HID"}, {"ssd", "HID"}, {"other", "HID"}}));
    EXPECT_FALSE(s.cpuAverage);
    EXPECT_FALSE(s.cpuMax);
    EXPECT_FALSE(s.gpu);
}

TEST(Summarize, SSDAndOtherTakeTheMaximumFromSMCWhenNoHID) {
    // Ts0S matches no SMC group and so joins TA0P in other, where the larger value, 35, wins.
    auto s = summarize({smc("TH0a", 40), smc("TN0n", 50), smc("TA0P", 30), smc("Ts0S", 35)});
    EXPECT_EQ(s.ssd, 50);
    EXPECT_EQ(s.other, 35);
    EXPECT_EQ(s.sources.at("ssd"), "SMC");
}

}  // namespace
}  // namespace kelvora
