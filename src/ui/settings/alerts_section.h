#pragma once

#include <array>

#include "store/alert_rules.h"
#include "ui/settings/form_section.h"

class QSpinBox;

namespace kelvora {

class AppSettings;
class ToggleSwitch;

// The settings window's 通知 section: the switch over every alert, and each
// rule's switch and threshold, temperatures in the unit the settings show.
// Edits the settings directly and follows them while it is shown.
class AlertsSection : public FormSection {
    Q_OBJECT

public:
    explicit AlertsSection(AppSettings& settings, QWidget* parent = nullptr);

private:
    void show();
    void edit(AlertRule rule);

    AppSettings& settings_;
    ToggleSwitch* enabled_ = nullptr;
    std::array<ToggleSwitch*, allAlertRules.size()> ruleSwitches_{};
    std::array<QSpinBox*, allAlertRules.size()> thresholds_{};  // null for memory pressure
};

}  // namespace kelvora
