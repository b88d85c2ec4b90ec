/*
 * Holds the user's choices in memory and mirrors them to a preferences store. load() fills the
 * members, putting a default in place of a missing or unaccepted value, and sends no signal
 * itself. The setters share one order: compare with the member, assign it, write the store, then
 * signal if the value differed, so a listener finds the new value in both places. reload() serves
 * changes made outside by comparing the members before and after a load. The launch-at-login
 * switch is not held here; the login item is asked each time.
 */
#include "store/app_settings.h"

#include <algorithm>
#include <initializer_list>

#include "store/store_texts.h"

namespace kelvora {

namespace {

// The names the values are stored under. After renaming one, load() no longer finds what was saved
// under the old name and falls back to the default.
const char* const intervalKey = "interval";
const char* const unitKey = "unit";
const char* const menuItemsKey = "menuItems";
const char* const linkEnabledKey = "linkEnabled";
const char* const linkIntervalMinutesKey = "linkIntervalMinutes";
const char* const alertsEnabledKey = "alertsEnabled";

// "cpuTemperatureAlertEnabled", "cpuTemperatureAlertThreshold", ...
std::string alertEnabledKey(AlertRule rule) { return toString(rule) + "AlertEnabled"; }
std::string alertThresholdKey(AlertRule rule) { return toString(rule) + "AlertThreshold"; }

// The stored integer when it is one of the accepted values, else the default.
int accepted(std::optional<int64_t> stored, std::initializer_list<int> values, int fallback) {
    // Compared at 64 bits, before any narrowing: 4294967301 would become 5 as a 32-bit int and
    // pass for an accepted value. A missing value becomes 0, which must therefore stay out of the
    // accepted lists. With {2, 5, 10} and fallback 5, a stored 7 gives 5.
    const int64_t v = stored.value_or(0);
    for (int value : values)
        if (v == value) return value;
    return fallback;
}

// The stored integer when it lies within the limits, else the default.
int within(std::optional<int64_t> stored, AlertLimits limits) {
    // Both limits are themselves allowed. The range check comes first so that the cast below
    // cannot change the number.
    if (!stored || *stored < limits.lowest || *stored > limits.highest) return limits.fallback;
    return int(*stored);
}

AlertSettings storedAlerts(const platform::PreferencesStore& preferences) {
    AlertSettings alerts;
    alerts.enabled = preferences.boolean(alertsEnabledKey).value_or(true);
    for (AlertRule rule : allAlertRules) {
        alerts[rule].enabled = preferences.boolean(alertEnabledKey(rule)).value_or(true);
        // A rule without a threshold keeps the one AlertSettings starts with, and nothing is read
        // for it.
        if (hasThreshold(rule))
            alerts[rule].threshold = within(preferences.integer(alertThresholdKey(rule)), alertLimits(rule));
    }
    return alerts;
}

}  // namespace

AppSettings::AppSettings(QObject* parent)
    : AppSettings(platform::standardPreferences(), platform::mainAppLoginItem(), parent) {}

AppSettings::AppSettings(std::shared_ptr<platform::PreferencesStore> preferences,
                         std::shared_ptr<platform::LoginItem> loginItem, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)), loginItem_(std::move(loginItem)) {
    load();
    // Observed only after the first load, so reload() has loaded values to compare with.
    outsideChanges_ = preferences_->observeOutsideChanges([this] { reload(); });
}

void AppSettings::load() {
    interval_ = accepted(preferences_->integer(intervalKey), {2, 5, 10}, 5);
    linkEnabled_ = preferences_->boolean(linkEnabledKey).value_or(true);
    linkIntervalMinutes_ = accepted(preferences_->integer(linkIntervalMinutesKey), {1, 5, 15}, 5);
    const auto unit = preferences_->string(unitKey);
    // Falls back to Celsius twice over: when no unit is stored and when the stored name is
    // unknown.
    unit_ = unit ? tempUnitFromString(*unit).value_or(TempUnit::celsius) : TempUnit::celsius;
    alerts_ = storedAlerts(*preferences_);
    // Any array of strings is taken as it stands, unknown names skipped; no limit or order is imposed here.
    menuItems_ = {MenuBarItem::cpu, MenuBarItem::cpuTemp};
    // Only a missing array leaves the default pair. A stored empty array, or one with nothing but
    // unknown names, gives an empty list.
    if (const auto stored = preferences_->stringArray(menuItemsKey)) {
        menuItems_.clear();
        for (const std::string& name : *stored)
            if (const auto item = menuBarItemFromString(name)) menuItems_.push_back(*item);
    }
}

void AppSettings::reload() {
    // Copies of the old values, needed because load() overwrites the members in place.
    const int interval = interval_, linkIntervalMinutes = linkIntervalMinutes_;
    const TempUnit unit = unit_;
    const std::vector<MenuBarItem> menuItems = menuItems_;
    const bool linkEnabled = linkEnabled_;
    const AlertSettings alerts = alerts_;
    load();
    // Signals wait until every member is loaded, so a slot that reads a second setting doesn't see
    // its old value.
    if (interval != interval_) emit intervalChanged();
    if (unit != unit_) emit unitChanged();
    if (menuItems != menuItems_) emit menuItemsChanged();
    if (linkEnabled != linkEnabled_) emit linkEnabledChanged();
    if (linkIntervalMinutes != linkIntervalMinutes_) emit linkIntervalMinutesChanged();
    if (alerts != alerts_) emit alertsChanged();
}

// The number is taken unchecked: a 7 set here stays in use until the next load(), which turns it
// into 5.
void AppSettings::setInterval(int seconds) {
    const bool changed = seconds != interval_;
    interval_ = seconds;
    preferences_->setInteger(intervalKey, seconds);
    if (changed) emit intervalChanged();
}

void AppSettings::setUnit(TempUnit unit) {
    const bool changed = unit != unit_;
    unit_ = unit;
    preferences_->setString(unitKey, toString(unit));
    if (changed) emit unitChanged();
}

void AppSettings::setMenuItems(std::vector<MenuBarItem> items) {
    const bool changed = items != menuItems_;
    menuItems_ = std::move(items);
    std::vector<std::string> names;
    // Built from the member, since items has been moved from by now.
    for (MenuBarItem item : menuItems_) names.push_back(toString(item));
    preferences_->setStringArray(menuItemsKey, names);
    if (changed) emit menuItemsChanged();
}

void AppSettings::setLinkEnabled(bool enabled) {
    const bool changed = enabled != linkEnabled_;
    linkEnabled_ = enabled;
    preferences_->setBoolean(linkEnabledKey, enabled);
    if (changed) emit linkEnabledChanged();
}

void AppSettings::setLinkIntervalMinutes(int minutes) {
    const bool changed = minutes != linkIntervalMinutes_;
    linkIntervalMinutes_ = minutes;
    preferences_->setInteger(linkIntervalMinutesKey, minutes);
    if (changed) emit linkIntervalMinutesChanged();
}

void AppSettings::setAlerts(const AlertSettings& alerts) {
    const bool changed = alerts != alerts_;
    alerts_ = alerts;
    preferences_->setBoolean(alertsEnabledKey, alerts.enabled);
    for (AlertRule rule : allAlertRules) {
        preferences_->setBoolean(alertEnabledKey(rule), alerts[rule].enabled);
        // Mirrors storedAlerts(): a threshold key is written just for the rules that have a
        // threshold.
        if (hasThreshold(rule)) preferences_->setInteger(alertThresholdKey(rule), alerts[rule].threshold);
    }
    if (changed) emit alertsChanged();
}

void AppSettings::toggle(MenuBarItem item) {
    std::vector<MenuBarItem> items = menuItems_;
    if (std::find(items.begin(), items.end(), item) != items.end()) {
        // Every copy goes: a hand-edited list may hold one twice.
        std::erase(items, item);
        setMenuItems(std::move(items));
        return;
    }
    if (items.size() > 2) return;
    items.push_back(item);
    setMenuItems(items);
    std::stable_sort(items.begin(), items.end());  // the enumeration is declared in case order
    setMenuItems(std::move(items));
}

bool AppSettings::isLaunchAtLoginEnabled() const { return loginItem_->isEnabled(); }

void AppSettings::setLaunchAtLogin(bool enabled) {
    // The outcome goes into loginError_ alone; nothing is written to the preferences.
    const bool done = enabled ? loginItem_->registerItem() : loginItem_->unregisterItem();
    if (done)
        setLoginError(std::nullopt);
    else
        setLoginError(store_texts::launchAtLoginUnchanged);
}

void AppSettings::setLoginError(std::optional<std::string> text) {
    // A second failure in a row with the same text sends no further signal.
    if (text == loginError_) return;
    loginError_ = std::move(text);
    emit loginErrorChanged();
}

}  // namespace kelvora
