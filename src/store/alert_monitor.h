#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "model/mac_snapshot.h"
#include "store/alert_rules.h"

namespace kelvora {

// An alert that fired and has not re-armed: the figure when it fired (for
// memory pressure, 1: critical), the threshold it met, and when.
struct Alert {
    AlertRule rule = AlertRule::cpuTemperature;
    double value = 0;
    int threshold = 0;
    TimePoint since;

    bool operator==(const Alert&) const = default;
};

// The rules' state from sample to sample. A rule fires on the first sample
// whose figure meets it, then stays active, without firing again, until its
// figure is back past the threshold by the margin; then it may fire again,
// but at most once per repeatLimit. A figure the sample lacks changes
// nothing. A rule switched off forgets its alert; its last firing still
// counts towards the limit. Reads nothing but the sample it is given.
class AlertMonitor {
public:
    static constexpr std::chrono::minutes repeatLimit{10};

    // The alerts that fired on this sample, in rule order.
    std::vector<Alert> evaluate(const MacSnapshot& sample, const AlertSettings& settings);
    // Every active alert, in rule order.
    std::vector<Alert> active() const;
    bool isActive(AlertRule rule) const { return states_[static_cast<size_t>(rule)].active.has_value(); }

private:
    struct RuleState {
        std::optional<Alert> active;
        std::optional<TimePoint> lastFired;
    };

    std::optional<Alert> evaluate(AlertRule rule, RuleState& state, const MacSnapshot& sample,
                                  const AlertSettings& settings);

    std::array<RuleState, allAlertRules.size()> states_;
};

}  // namespace kelvora
