/*
 * Shows the alert settings as switches and number fields and writes the user's edits back. The
 * settings object holds the truth: an edit copies its alerts, changes the copy and passes it to
 * setAlerts, and the alertsChanged and unitChanged signals run show(), which fills the controls
 * again. Thresholds are stored in Celsius or percent and converted only on the way to and from the
 * fields.
 */
#include "ui/settings/alerts_section.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpinBox>

#include "store/alert_message.h"
#include "store/app_settings.h"
#include "store/temp_unit.h"
#include "ui/settings/settings_texts.h"
#include "ui/settings/toggle_switch.h"

namespace kelvora {

namespace {

bool isTemperature(AlertRule rule) { return rule == AlertRule::cpuTemperature || rule == AlertRule::gpuTemperature; }

// A threshold as the user sees it, and back: temperatures in the chosen unit.
int shown(AlertRule rule, int threshold, TempUnit unit) {
    // In Fahrenheit, 80 becomes 176 and 81 becomes 177.8, shown as 178.
    return isTemperature(rule) ? int(std::lround(convert(unit, threshold))) : threshold;
}

int stored(AlertRule rule, int value, TempUnit unit) {
    if (!isTemperature(rule) || unit == TempUnit::celsius) return value;
    const AlertLimits limits = alertLimits(rule);
    // A stored whole degree survives the round trip: 81 is shown as 178, and 146 * 5 / 9 = 81.1
    // rounds back to 81. So flipping a rule's switch, which also reads its field, leaves the
    // threshold alone.
    return std::clamp(int(std::lround((value - 32) * 5.0 / 9.0)), limits.lowest, limits.highest);
}

// The enum value is the index into thresholds_ and ruleSwitches_, so both must be long enough for
// the highest rule.
size_t at(AlertRule rule) { return static_cast<size_t>(rule); }

}  // namespace

AlertsSection::AlertsSection(AppSettings& settings, QWidget* parent)
    : FormSection(settings_texts::alertsSection, settings_texts::alertsExplanation, parent), settings_(settings) {
    setObjectName("alertsSection");
    enabled_ = new ToggleSwitch;
    enabled_->setObjectName("alertsEnabled");
    addRow(settings_texts::alertsEnabled, enabled_);
    connect(enabled_, &ToggleSwitch::clicked, this, [this](bool on) {
        AlertSettings alerts = settings_.alerts();
        alerts.enabled = on;
        settings_.setAlerts(alerts);
    });
    for (AlertRule rule : allAlertRules) {
        auto* control = new QWidget;
        auto* row = new QHBoxLayout(control);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        // A rule without a threshold gets no field. Its entry in thresholds_ has to be null, which
        // show() and edit() test for.
        if (hasThreshold(rule)) {
            auto* threshold = new QSpinBox;
            threshold->setObjectName(QString::fromStdString("alertThreshold:" + toString(rule)));
            threshold->setKeyboardTracking(false);  // one edit when the number is typed, not one per digit
            row->addWidget(threshold);
            thresholds_[at(rule)] = threshold;
            connect(threshold, &QSpinBox::valueChanged, this, [this, rule] { edit(rule); });
        }
        auto* toggle = new ToggleSwitch;
        toggle->setObjectName(QString::fromStdString("alert:" + toString(rule)));
        row->addWidget(toggle);
        ruleSwitches_[at(rule)] = toggle;
        connect(toggle, &ToggleSwitch::clicked, this, [this, rule] { edit(rule); });
        addRow(QString::fromStdString(alertRuleName(rule)), control);
    }
    show();
    connect(&settings_, &AppSettings::alertsChanged, this, &AlertsSection::show);
    connect(&settings_, &AppSettings::unitChanged, this, &AlertsSection::show);
}

// This hides QWidget::show: called on an AlertsSection, it refreshes the controls and doesn't make
// the widget visible.
void AlertsSection::show() {
    const AlertSettings& alerts = settings_.alerts();
    const TempUnit unit = settings_.unit();
    enabled_->setChecked(alerts.enabled);
    for (AlertRule rule : allAlertRules) {
        ruleSwitches_[at(rule)]->setChecked(alerts[rule].enabled);
        ruleSwitches_[at(rule)]->setEnabled(alerts.enabled);
        QSpinBox* threshold = thresholds_[at(rule)];
        if (!threshold) continue;
        // setRange and setValue emit valueChanged, which would run edit(). After a change of unit,
        // the old number limited to the new range would then be saved before the right one is set.
        const QSignalBlocker quiet(threshold);
        const AlertLimits limits = alertLimits(rule);
        // The range must come before the value, since setValue limits its argument to the range in
        // force.
        threshold->setRange(shown(rule, limits.lowest, unit), shown(rule, limits.highest, unit));
        threshold->setSuffix(isTemperature(rule) ? QString(" ") + QString::fromStdString(symbol(unit))
                                                 : QString(settings_texts::percentSuffix));
        threshold->setValue(shown(rule, alerts[rule].threshold, unit));
        threshold->setEnabled(alerts.enabled && alerts[rule].enabled);
    }
    // One width for every threshold, so the numbers line up whatever their unit.
    int widest = 0;
    // The size hint follows the range and suffix, not the fixed width set last time, so the column
    // can become narrower again as well as wider.
    for (QSpinBox* threshold : thresholds_)
        if (threshold) widest = std::max(widest, threshold->sizeHint().width());
    for (QSpinBox* threshold : thresholds_)
        if (threshold) threshold->setFixedWidth(widest);
}

void AlertsSection::edit(AlertRule rule) {
    AlertSettings alerts = settings_.alerts();
    // Serves the rule's switch and its field alike, so it reads both, whichever was changed.
    alerts[rule].enabled = ruleSwitches_[at(rule)]->isChecked();
    if (QSpinBox* threshold = thresholds_[at(rule)])
        alerts[rule].threshold = stored(rule, threshold->value(), settings_.unit());
    settings_.setAlerts(alerts);
}

}  // namespace kelvora
