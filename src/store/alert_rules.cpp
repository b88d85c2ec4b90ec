/*
 * Defines what each alert rule watches, when it fires and when it re-arms. watchedFigure reduces a
 * sample to one number per rule, or to nothing when the data is missing; meetsRule and rearmsRule
 * then compare that number with the threshold. The two leave a gap between them, so a figure
 * hovering around the threshold does not fire over and over. watchedParts works from the settings
 * alone and tells which parts of a sample the enabled rules need. No state is held here;
 * AlertMonitor remembers what has fired.
 */
#include "store/alert_rules.h"

namespace kelvora {

namespace {

// How far back past the threshold a figure must go before its rule fires again.
constexpr double degreesMargin = 5;
constexpr double percentMargin = 5;

// Works in double from the start, so multiplying a large byte count by 100 cannot overflow. A
// total of zero gives no figure instead of a division by zero.
std::optional<double> percentOf(uint64_t part, uint64_t whole) {
    if (whole == 0) return std::nullopt;
    return 100.0 * double(part) / double(whole);
}

}  // namespace

// These strings appear in the alerts JSON and are handed to the notifier with each notice, so
// renaming one changes both.
std::string toString(AlertRule rule) {
    switch (rule) {
        case AlertRule::cpuTemperature: return "cpuTemperature";
        case AlertRule::gpuTemperature: return "gpuTemperature";
        case AlertRule::memoryPressure: return "memoryPressure";
        case AlertRule::diskFree: return "diskFree";
        case AlertRule::battery: return "battery";
    }
    return {};
}

AlertLimits alertLimits(AlertRule rule) {
    switch (rule) {
        case AlertRule::cpuTemperature:
        case AlertRule::gpuTemperature: return {50, 110, 90};
        case AlertRule::memoryPressure: return {0, 0, 0};
        case AlertRule::diskFree:
        case AlertRule::battery: return {1, 50, 10};
    }
    return {};
}

// Memory pressure is judged by its level alone: meetsRule and rearmsRule ignore the threshold for
// it.
bool hasThreshold(AlertRule rule) { return rule != AlertRule::memoryPressure; }

std::optional<double> watchedFigure(AlertRule rule, const MacSnapshot& s) {
    switch (rule) {
        case AlertRule::cpuTemperature:
            if (!s.temperatures) return std::nullopt;
            // The hottest CPU reading is preferred; the average stands in when there is no
            // maximum.
            return s.temperatures->cpuMax ? s.temperatures->cpuMax : s.temperatures->cpuAverage;
        case AlertRule::gpuTemperature: return s.temperatures ? s.temperatures->gpu : std::nullopt;
        case AlertRule::memoryPressure:
            // A level other than critical or normal gives no figure, which leaves the monitor's
            // state as it is. An active alert therefore lasts through such levels and ends only at
            // normal.
            if (s.memoryPressure == MemoryPressure::critical) return 1.0;
            if (s.memoryPressure == MemoryPressure::normal) return 0.0;
            return std::nullopt;
        case AlertRule::diskFree:
            if (!s.diskFree || !s.diskTotal) return std::nullopt;
            return percentOf(*s.diskFree, *s.diskTotal);
        case AlertRule::battery:
            // Charging, or on power, the battery is in no danger: a full figure re-arms it.
            if (!s.battery || !s.battery->percent) return std::nullopt;
            if (s.battery->isCharging || s.battery->onACPower) return 100.0;
            // The battery level is a fraction, so 0.08 becomes 8 to be comparable with a threshold
            // in percent.
            return *s.battery->percent * 100;
    }
    return std::nullopt;
}

SampleParts watchedParts(const AlertSettings& settings) {
    SampleParts parts = SampleParts::none;
    if (!settings.enabled) return parts;
    for (AlertRule rule : allAlertRules) {
        if (!settings[rule].enabled) continue;
        switch (rule) {
            // No part is requested for this rule; it works with whatever temperatures the sample
            // carries.
            case AlertRule::cpuTemperature: break;
            case AlertRule::gpuTemperature: parts |= SampleParts::gpuTemperature; break;
            case AlertRule::memoryPressure: parts |= SampleParts::memory; break;
            case AlertRule::diskFree: parts |= SampleParts::disk; break;
            case AlertRule::battery: parts |= SampleParts::battery; break;
        }
    }
    return parts;
}

bool meetsRule(AlertRule rule, double figure, int threshold) {
    switch (rule) {
        case AlertRule::cpuTemperature:
        case AlertRule::gpuTemperature: return figure >= threshold;
        case AlertRule::memoryPressure: return figure >= 1;
        // Strict, unlike the battery below: at a threshold of 10, exactly 10 percent free does not
        // fire, but a battery at 10 percent does.
        case AlertRule::diskFree: return figure < threshold;
        case AlertRule::battery: return figure <= threshold;
    }
    return false;
}

// Mirrors meetsRule with the margin added. A temperature rule at 90 fires from 90 up and re-arms
// at 85 or lower; a disk rule at 10 fires below 10 and re-arms at 15 or more.
bool rearmsRule(AlertRule rule, double figure, int threshold) {
    switch (rule) {
        case AlertRule::cpuTemperature:
        case AlertRule::gpuTemperature: return figure <= threshold - degreesMargin;
        case AlertRule::memoryPressure: return figure <= 0;
        case AlertRule::diskFree:
        case AlertRule::battery: return figure >= threshold + percentMargin;
    }
    return false;
}

}  // namespace kelvora
