/*
 * Steps each alert rule through its own small state, one sample at a time. The public evaluate
 * gives every rule its slot in states_ and collects what fired, and active reads the same slots
 * back. Time between firings is measured by the samples' dates, not by a clock.
 */
#include "store/alert_monitor.h"

namespace kelvora {

std::vector<Alert> AlertMonitor::evaluate(const MacSnapshot& sample, const AlertSettings& settings) {
    std::vector<Alert> fired;
    for (AlertRule rule : allAlertRules) {
        // The rule's enum value is the index, so the values must stay within the size of
        // allAlertRules.
        if (auto alert = evaluate(rule, states_[static_cast<size_t>(rule)], sample, settings)) fired.push_back(*alert);
    }
    return fired;
}

std::optional<Alert> AlertMonitor::evaluate(AlertRule rule, RuleState& state, const MacSnapshot& sample,
                                            const AlertSettings& settings) {
    const AlertRuleSetting& setting = settings[rule];
    if (!settings.enabled || !setting.enabled) {
        state.active.reset();
        return std::nullopt;
    }
    const std::optional<double> figure = watchedFigure(rule, sample);
    if (!figure) return std::nullopt;
    if (state.active) {
        // The sample that re-arms a rule never fires it as well; the next one can at the earliest.
        if (rearmsRule(rule, *figure, setting.threshold)) state.active.reset();
        return std::nullopt;
    }
    if (!meetsRule(rule, *figure, setting.threshold)) return std::nullopt;
    // Held back here, the rule does not become active and is tested again on later samples. After
    // firing at 12:00 and re-arming, a figure that meets it from 12:04 on fires with the first
    // sample at or after 12:10.
    if (state.lastFired && sample.date - *state.lastFired < repeatLimit) return std::nullopt;
    state.active = Alert{rule, *figure, setting.threshold, sample.date};
    state.lastFired = sample.date;
    return state.active;
}

std::vector<Alert> AlertMonitor::active() const {
    std::vector<Alert> alerts;
    for (const RuleState& state : states_)
        if (state.active) alerts.push_back(*state.active);
    return alerts;
}

}  // namespace kelvora
