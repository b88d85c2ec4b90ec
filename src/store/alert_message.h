#pragma once

#include <string>
#include <vector>

#include "store/alert_monitor.h"
#include "store/temp_unit.h"

namespace kelvora {

// What the desktop shows for an alert: a summary naming the figure and a
// body with its value and threshold, temperatures in the chosen unit.
struct AlertMessage {
    std::string summary;
    std::string body;
    bool critical = false;  // temperatures and the battery: the machine may stop

    bool operator==(const AlertMessage&) const = default;
};

AlertMessage alertMessage(const Alert& alert, TempUnit unit);

// The rule's name as the settings window lists it.
std::string alertRuleName(AlertRule rule);

// The active alerts as the status record carries them: a JSON array of
// {"rule", "value", "threshold", "since"}, temperatures in Celsius, disk free
// and battery in percent, memory pressure's value and threshold "critical";
// "[]" when there are none.
std::string alertsJSON(const std::vector<Alert>& alerts);

}  // namespace kelvora
