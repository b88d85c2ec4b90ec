#pragma once

#include <array>
#include <optional>
#include <string>

#include "model/mac_snapshot.h"
#include "model/sample_parts.h"

namespace kelvora {

// What the alerts watch, in the order the settings window lists them.
enum class AlertRule { cpuTemperature, gpuTemperature, memoryPressure, diskFree, battery };

inline constexpr std::array<AlertRule, 5> allAlertRules{AlertRule::cpuTemperature, AlertRule::gpuTemperature,
                                                        AlertRule::memoryPressure, AlertRule::diskFree,
                                                        AlertRule::battery};

// The raw value, which is also the name the phone reads ("cpuTemperature").
std::string toString(AlertRule rule);

// A rule's limit: degrees Celsius for the temperatures, percent for disk free
// and battery; memory pressure has none (it fires at "critical").
struct AlertLimits {
    int lowest = 0;
    int highest = 0;
    int fallback = 0;
};
AlertLimits alertLimits(AlertRule rule);
bool hasThreshold(AlertRule rule);

// One rule as the user set it.
struct AlertRuleSetting {
    bool enabled = true;
    int threshold = 0;  // in the rule's own unit, within its limits

    bool operator==(const AlertRuleSetting&) const = default;
};

// Every rule, and the switch over all of them. On by default.
struct AlertSettings {
    bool enabled = true;
    std::array<AlertRuleSetting, allAlertRules.size()> rules{{
        {true, 90},
        {true, 90},
        {true, 0},
        {true, 10},
        {true, 10},
    }};

    AlertRuleSetting& operator[](AlertRule rule) { return rules[static_cast<size_t>(rule)]; }
    const AlertRuleSetting& operator[](AlertRule rule) const { return rules[static_cast<size_t>(rule)]; }
    bool operator==(const AlertSettings&) const = default;
};

// The figure a rule watches in one sample: the hottest CPU figure, the GPU
// temperature, disk free and battery in percent (the battery only while it
// discharges); none where the sample lacks it. Memory pressure is 1 when
// critical, 0 when normal, and none in between.
std::optional<double> watchedFigure(AlertRule rule, const MacSnapshot& sample);

// The parts of a sample that the switched-on rules watch beyond what every
// sample reads (CPU temperatures): none with the alerts off.
SampleParts watchedParts(const AlertSettings& settings);

// Whether a figure meets the rule at this threshold, and whether it is back
// past it by the margin that re-arms the rule.
bool meetsRule(AlertRule rule, double figure, int threshold);
bool rearmsRule(AlertRule rule, double figure, int threshold);

}  // namespace kelvora
