/*
 * Turns alerts into wording for people and into JSON for programs. alertMessage picks a summary
 * and body by rule and formats the figures with the local helpers, converting temperatures to the
 * chosen unit. alertsJSON takes no unit and writes the figures as the alerts store them, apart
 * from rounding.
 */
#include "store/alert_message.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "store/store_texts.h"
#include "store/value_format.h"

namespace kelvora {

namespace {

// Converts first and formats as a whole number afterwards, so rounding happens in the unit that is
// shown.
std::string degrees(double celsius, TempUnit unit) { return formatWhole(convert(unit, celsius)) + " " + symbol(unit); }

// Whole points, rounded down: a figure just below its threshold never reads as equal to it.
std::string percent(double value) { return formatWhole(std::floor(value)) + "%"; }

// A tenth is as fine as a phone shows these.
double tenths(double value) { return std::round(value * 10) / 10; }

}  // namespace

AlertMessage alertMessage(const Alert& alert, TempUnit unit) {
    using namespace store_texts;
    switch (alert.rule) {
        case AlertRule::cpuTemperature:
            return {cpuTemperatureAlert, atOrAbove(degrees(alert.value, unit), degrees(alert.threshold, unit)), true};
        case AlertRule::gpuTemperature:
            return {gpuTemperatureAlert, atOrAbove(degrees(alert.value, unit), degrees(alert.threshold, unit)), true};
        case AlertRule::memoryPressure: return {memoryPressureAlert, memoryPressureAlertBody, false};
        // The wording follows meetsRule: disk free fires strictly below its threshold, the battery
        // also when equal to it. A free share of 9.97 against a threshold of 10 is floored to 9,
        // so the text cannot claim that 10 is below 10.
        case AlertRule::diskFree:
            return {diskFreeAlert, diskFreeAlertBody(below(percent(alert.value), percent(alert.threshold))), false};
        case AlertRule::battery:
            return {batteryAlert, batteryAlertBody(atOrBelow(percent(alert.value), percent(alert.threshold))), true};
    }
    // Reached only for a rule value that no case names; the message is then empty and not
    // critical.
    return {};
}

std::string alertRuleName(AlertRule rule) {
    using namespace store_texts;
    switch (rule) {
        case AlertRule::cpuTemperature: return cpuTemperatureRule;
        case AlertRule::gpuTemperature: return gpuTemperatureRule;
        case AlertRule::memoryPressure: return memoryPressureRule;
        case AlertRule::diskFree: return diskFreeRule;
        case AlertRule::battery: return batteryRule;
    }
    return {};
}

std::string alertsJSON(const std::vector<Alert>& alerts) {
    nlohmann::json list = nlohmann::json::array();
    for (const Alert& alert : alerts) {
        // Memory pressure's stored figure is just a 1 standing for critical, so the word replaces
        // both numbers. For the other rules the value is rounded, 91.26 to 91.3, while the
        // threshold is already whole.
        const bool pressure = alert.rule == AlertRule::memoryPressure;
        nlohmann::json item = nlohmann::json::object();
        item["rule"] = toString(alert.rule);
        item["value"] = pressure ? nlohmann::json("critical") : nlohmann::json(tenths(alert.value));
        item["threshold"] = pressure ? nlohmann::json("critical") : nlohmann::json(alert.threshold);
        item["since"] = formatIso8601(alert.since);
        list.push_back(std::move(item));
    }
    return list.dump();
}

}  // namespace kelvora
