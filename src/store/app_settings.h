#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "platform/login_item.h"
#include "platform/preferences_store.h"
#include "store/alert_rules.h"
#include "store/menu_bar_item.h"
#include "store/temp_unit.h"

namespace kelvora {

// The user's choices. Read from the preferences when made and written back
// on every assignment, even an equal one; each change signal fires only when
// the value differs. Values another program stores while this one runs are
// read in again, with a signal for each that changed; nothing is written
// back for them. Stored values are validated on load only. Main thread only.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(kelvora::TempUnit unit READ unit WRITE setUnit NOTIFY unitChanged)
    Q_PROPERTY(std::vector<kelvora::MenuBarItem> menuItems READ menuItems WRITE setMenuItems NOTIFY menuItemsChanged)
    Q_PROPERTY(bool linkEnabled READ linkEnabled WRITE setLinkEnabled NOTIFY linkEnabledChanged)
    Q_PROPERTY(
        int linkIntervalMinutes READ linkIntervalMinutes WRITE setLinkIntervalMinutes NOTIFY linkIntervalMinutesChanged)
    Q_PROPERTY(std::optional<std::string> loginError READ loginError NOTIFY loginErrorChanged)
    Q_PROPERTY(kelvora::AlertSettings alerts READ alerts WRITE setAlerts NOTIFY alertsChanged)

public:
    // The user's own preferences and this application's login item.
    explicit AppSettings(QObject* parent = nullptr);
    AppSettings(std::shared_ptr<platform::PreferencesStore> preferences, std::shared_ptr<platform::LoginItem> loginItem,
                QObject* parent = nullptr);

    int interval() const { return interval_; }  // seconds between samples
    TempUnit unit() const { return unit_; }
    const std::vector<MenuBarItem>& menuItems() const { return menuItems_; }  // in display order
    bool linkEnabled() const { return linkEnabled_; }
    int linkIntervalMinutes() const { return linkIntervalMinutes_; }
    // The text for the last failed launch-at-login change; cleared by a success.
    const std::optional<std::string>& loginError() const { return loginError_; }
    // The alert rules; thresholds in Celsius and percent whatever unit is shown.
    const AlertSettings& alerts() const { return alerts_; }

    void setInterval(int seconds);
    void setUnit(TempUnit unit);
    void setMenuItems(std::vector<MenuBarItem> items);
    void setLinkEnabled(bool enabled);
    void setLinkIntervalMinutes(int minutes);
    void setAlerts(const AlertSettings& alerts);

    // Removes the item when shown; otherwise adds it when fewer than three are
    // shown, keeping the list in MenuBarItem's case order.
    void toggle(MenuBarItem item);

    bool isLaunchAtLoginEnabled() const;
    void setLaunchAtLogin(bool enabled);

signals:
    void intervalChanged();
    void unitChanged();
    void menuItemsChanged();
    void linkEnabledChanged();
    void linkIntervalMinutesChanged();
    void loginErrorChanged();
    void alertsChanged();

private:
    void load();
    void reload();
    void setLoginError(std::optional<std::string> text);

    std::shared_ptr<platform::PreferencesStore> preferences_;
    std::shared_ptr<platform::LoginItem> loginItem_;
    platform::PreferencesStore::Observation outsideChanges_;
    int interval_ = 5;
    TempUnit unit_ = TempUnit::celsius;
    std::vector<MenuBarItem> menuItems_{MenuBarItem::cpu, MenuBarItem::cpuTemp};
    bool linkEnabled_ = true;
    int linkIntervalMinutes_ = 5;
    AlertSettings alerts_;
    std::optional<std::string> loginError_;
};

}  // namespace kelvora
