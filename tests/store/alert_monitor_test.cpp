/*
 * Drives the alert monitor through timed samples and compares the rules that fire, then checks the
 * messages and the JSON made from alerts. Small functions each put one figure into an otherwise
 * empty sample; a step pairs such a function with a time and the rules expected to fire then. The
 * monitor remembers earlier samples, so the steps of a case run in order on one monitor and a
 * result can depend on the steps before it. Times count from one fixed start.
 */
#include <functional>
#include <ostream>

#include <gtest/gtest.h>

#include "store/alert_message.h"
#include "store/alert_monitor.h"

namespace kelvora {

// Failures name the rules.
void PrintTo(AlertRule rule, std::ostream* out) { *out << toString(rule); }

namespace {

using namespace std::chrono;
using enum AlertRule;
using Rules = std::vector<AlertRule>;

// 1,800,000,000 seconds is 2027-01-15T08:00:00Z, the text the JSON test expects; moving it means
// changing those strings too.
const TimePoint start = fromSecondsSince1970(1'800'000'000);

// One figure of a sample; the rest of it is absent.
using Figure = std::function<void(MacSnapshot&)>;

// Replaces the whole temperature summary, so applying it after gpuAt to the same sample would drop
// the gpu figure.
Figure cpuAt(double celsius) {
    return [=](MacSnapshot& s) {
        s.temperatures = TemperatureSummary{};
        s.temperatures->cpuAverage = celsius - 10;  // the hottest figure counts, not the average
        s.temperatures->cpuMax = celsius;
    };
}
Figure cpuAverageOnly(double celsius) {
    return [=](MacSnapshot& s) {
        s.temperatures = TemperatureSummary{};
        s.temperatures->cpuAverage = celsius;
    };
}
Figure gpuAt(double celsius) {
    return [=](MacSnapshot& s) {
        s.temperatures = TemperatureSummary{};
        s.temperatures->gpu = celsius;
    };
}
Figure pressure(MemoryPressure level) {
    return [=](MacSnapshot& s) { s.memoryPressure = level; };
}
// With the default total of 1000 a part is a tenth of a percent: 99 parts are 9.9 %, just under
// the ten percent limit, and 149 are 14.9 %, just short of re-arming.
Figure diskFreeParts(uint64_t freeParts, uint64_t totalParts = 1000) {
    return [=](MacSnapshot& s) {
        s.diskFree = freeParts;
        s.diskTotal = totalParts;
    };
}
// The charge goes in as a fraction from 0 to 1, whereas an alert's value and threshold are
// percentages: 0.10 here meets a threshold of 10.
Figure batteryAt(double fraction, bool charging = false, bool onAC = false) {
    return [=](MacSnapshot& s) {
        s.battery = BatteryInfo{};
        s.battery->percent = fraction;
        s.battery->isCharging = charging;
        s.battery->onACPower = onAC;
    };
}
const Figure nothing = [](MacSnapshot&) {};

// One sample in a case: minutes after start, the figure it carries, and the rules that must fire
// at that moment, in order. An empty list means nothing new fires, even if an earlier alert is
// still on.
struct Step {
    minutes at;
    Figure figure;
    Rules fired;
};

Rules rulesOf(const std::vector<Alert>& alerts) {
    Rules rules;
    for (const Alert& alert : alerts) rules.push_back(alert.rule);
    return rules;
}

// The ten minutes run from the last firing, not from the re-arming: fired at 0 and re-armed at 1,
// the cpu rule stays quiet at 2 and 9 and fires at 10. Both conditions must hold, so 20 parts of
// disk at minute 13 stay silent although twelve minutes have passed, because 149 parts did not
// re-arm the rule.
TEST(AlertMonitor, FiresOnceAnEpisodeRearmsPastTheMarginAndAtMostEveryTenMinutes) {
    AlertSettings cpuOff;
    cpuOff[cpuTemperature].enabled = false;
    AlertSettings allOff;
    allOff.enabled = false;
    AlertSettings lowered;
    lowered[cpuTemperature].threshold = 70;
    const struct {
        std::string name;
        AlertSettings settings;
        std::vector<Step> steps;
    } cases[] = {
        {"cpu at the threshold fires, just below does not",
         {},
         {{0min, cpuAt(89.9), {}}, {1min, cpuAt(90), {cpuTemperature}}}},
        {"the hottest cpu figure, else the average", {}, {{0min, cpuAverageOnly(91), {cpuTemperature}}}},
        {"staying hot fires once",
         {},
         {{0min, cpuAt(97), {cpuTemperature}}, {1min, cpuAt(99), {}}, {30min, cpuAt(97), {}}}},
        {"an absent figure neither fires nor re-arms",
         {},
         {{0min, nothing, {}}, {1min, cpuAt(95), {cpuTemperature}}, {2min, nothing, {}}, {20min, cpuAt(95), {}}}},
        {"back by less than the margin does not re-arm",
         {},
         {{0min, cpuAt(95), {cpuTemperature}}, {1min, cpuAt(85.1), {}}, {20min, cpuAt(95), {}}}},
        {"back by the margin re-arms",
         {},
         {{0min, cpuAt(95), {cpuTemperature}}, {1min, cpuAt(85), {}}, {20min, cpuAt(95), {cpuTemperature}}}},
        {"re-armed within ten minutes waits for them",
         {},
         {{0min, cpuAt(95), {cpuTemperature}},
          {1min, cpuAt(60), {}},
          {2min, cpuAt(95), {}},
          {9min, cpuAt(95), {}},
          {10min, cpuAt(95), {cpuTemperature}}}},
        {"a lowered threshold", lowered, {{0min, cpuAt(69), {}}, {1min, cpuAt(70), {cpuTemperature}}}},
        {"gpu", {}, {{0min, gpuAt(89), {}}, {1min, gpuAt(90), {gpuTemperature}}, {2min, gpuAt(91), {}}}},
        {"memory pressure: critical fires, warning keeps it, normal re-arms",
         {},
         {{0min, pressure(MemoryPressure::warning), {}},
          {1min, pressure(MemoryPressure::critical), {memoryPressure}},
          {2min, pressure(MemoryPressure::warning), {}},
          {15min, pressure(MemoryPressure::critical), {}},
          {16min, pressure(MemoryPressure::normal), {}},
          {17min, pressure(MemoryPressure::critical), {memoryPressure}}}},
        {"disk free below ten percent, re-armed at fifteen",
         {},
         {{0min, diskFreeParts(100), {}},
          {1min, diskFreeParts(99), {diskFree}},
          {12min, diskFreeParts(149), {}},
          {13min, diskFreeParts(20), {}},
          {14min, diskFreeParts(150), {}},
          {25min, diskFreeParts(20), {diskFree}}}},
        {"a disk of no size is absent", {}, {{0min, diskFreeParts(0, 0), {}}}},
        {"battery at ten percent while discharging",
         {},
         {{0min, batteryAt(0.11), {}}, {1min, batteryAt(0.10), {battery}}, {2min, batteryAt(0.05), {}}}},
        {"a charging or plugged-in battery never fires and re-arms",
         {},
         {{0min, batteryAt(0.05, true), {}},
          {1min, batteryAt(0.05, false, true), {}},
          {2min, batteryAt(0.05), {battery}},
          {3min, batteryAt(0.05, true), {}},
          {13min, batteryAt(0.05), {battery}}}},
        {"several rules in one sample, in rule order",
         {},
         {{0min,
           [](MacSnapshot& s) {
               batteryAt(0.02)(s);
               cpuAt(100)(s);
               pressure(MemoryPressure::critical)(s);
           },
           {cpuTemperature, memoryPressure, battery}}}},
        {"a rule switched off", cpuOff, {{0min, cpuAt(99), {}}, {1min, gpuAt(99), {gpuTemperature}}}},
        {"every rule switched off",
         allOff,
         {{0min, cpuAt(99), {}}, {1min, pressure(MemoryPressure::critical), {}}, {2min, batteryAt(0.01), {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new monitor for each case keeps episodes and waiting times from leaking into the next.
        AlertMonitor monitor;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at.count());
            // Each step starts from an empty sample, so a figure set in one step is absent in the
            // next unless set again.
            MacSnapshot sample;
            sample.date = start + step.at;
            step.figure(sample);
            EXPECT_EQ(rulesOf(monitor.evaluate(sample, c.settings)), step.fired);
        }
    }
}

TEST(AlertMonitor, AnAlertStaysActiveUntilItRearmsAndGoesWhenItsRuleIsSwitchedOff) {
    AlertMonitor monitor;
    AlertSettings settings;
    MacSnapshot hot;
    hot.date = start;
    cpuAt(97)(hot);
    pressure(MemoryPressure::critical)(hot);
    monitor.evaluate(hot, settings);
    ASSERT_EQ(monitor.active(), (std::vector<Alert>{{cpuTemperature, 97, 90, start}, {memoryPressure, 1, 0, start}}));

    MacSnapshot cooler;
    cooler.date = start + 1min;
    // 87 is below the threshold of 90 but above 85, where the cpu rule re-arms. This sample
    // carries no memory pressure at all, and an absent figure leaves that alert on.
    cpuAt(87)(cooler);
    monitor.evaluate(cooler, settings);
    EXPECT_EQ(rulesOf(monitor.active()), (Rules{cpuTemperature, memoryPressure})) << "within the margin: still on";

    // Switching the rule off removes its alert at the next evaluation, though the sample still
    // says nothing about memory.
    settings[memoryPressure].enabled = false;
    monitor.evaluate(cooler, settings);
    EXPECT_EQ(rulesOf(monitor.active()), (Rules{cpuTemperature}));

    cpuAt(85)(cooler);
    monitor.evaluate(cooler, settings);
    EXPECT_TRUE(monitor.active().empty());
}

// 97.4 °C is 207.32 °F and shows as 207. The disk's 9.99 is cut to 9 instead of rounded, since
// rounding would print 10% < 10%.
TEST(AlertMessage, NamesTheFigureWithValueAndThresholdInTheChosenUnit) {
    const struct {
        Alert alert;
        TempUnit unit;
        AlertMessage expected;
    } cases[] = {
        {{cpuTemperature, 97.4, 90, start}, TempUnit::celsius, {"CPU温度が高くなっています", "97 °C ≥ 90 °C", true}},
        {{cpuTemperature, 97.4, 90, start},
         TempUnit::fahrenheit,
         {"CPU温度が高くなっています", "207 °F ≥ 194 °F", true}},
        {{gpuTemperature, 90, 90, start}, TempUnit::celsius, {"GPU温度が高くなっています", "90 °C ≥ 90 °C", true}},
        {{memoryPressure, 1, 0, start}, TempUnit::celsius, {"メモリの負荷が危険です", "負荷：危険", false}},
        {{diskFree, 9.99, 10, start},
         TempUnit::celsius,
         {"起動ディスクの空きが少なくなっています", "空き 9% < 10%", false}},
        {{battery, 10, 10, start},
         TempUnit::fahrenheit,
         {"バッテリー残量が少なくなっています", "残量 10% ≤ 10%", true}},
    };
    for (const auto& c : cases) EXPECT_EQ(alertMessage(c.alert, c.unit), c.expected) << toString(c.alert.rule);
}

// Measured values keep one decimal, 97.04 becoming 97.0 and 8.333333 becoming 8.3, while
// thresholds are whole numbers. Memory pressure has the word critical in both places instead of
// its 1 and 0. The text is compared exactly, so key order counts too.
TEST(AlertsJSON, IsTheListThePhoneReads) {
    EXPECT_EQ(alertsJSON({}), "[]");
    EXPECT_EQ(alertsJSON({{cpuTemperature, 97.04, 90, start},
                          {memoryPressure, 1, 0, start + 1s},
                          {diskFree, 8.333333, 10, start},
                          {battery, 7, 10, start}}),
              R"([{"rule":"cpuTemperature","since":"2027-01-15T08:00:00Z","threshold":90,"value":97.0},)"
              R"({"rule":"memoryPressure","since":"2027-01-15T08:00:01Z","threshold":"critical","value":"critical"},)"
              R"({"rule":"diskFree","since":"2027-01-15T08:00:00Z","threshold":10,"value":8.3},)"
              R"({"rule":"battery","since":"2027-01-15T08:00:00Z","threshold":10,"value":7.0}])");
}

}  // namespace
}  // namespace kelvora
