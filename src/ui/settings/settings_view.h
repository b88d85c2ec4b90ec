#pragma once

#include <array>

#include <QWidget>

#include "store/menu_bar_item.h"

class QLabel;

namespace kelvora {

class LinkState;
class SegmentedChoice;
class SystemStore;
class ToggleSwitch;

// The settings window's content: a grouped form, 420 × 720 unless the screen
// is smaller, that scrolls within any size down to its minimum, with the sampling interval, the phone link and its
// state, the menu-bar figures, the alerts, the display choices and the about rows. It edits the store's settings
// directly and follows every value it shows while it is open. Main thread only.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{420, 720};
    // A header and a few rows; the least width is the form's own.
    static constexpr int minimumFormHeight = 240;

    SettingsView(SystemStore& store, const LinkState& link, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildIntervalSection();
    QWidget* buildLinkSection();
    QWidget* buildMenuBarSection();
    QWidget* buildDisplaySection();
    QWidget* buildAboutSection();
    void bind();

    void showInterval();
    void showLink();
    void showLinkState();
    void showMenuItems();
    void showUnit();
    void showLoginError();
    void showSnapshotRows();
    // The launch-at-login switch takes the system's state.
    void loadLaunchAtLogin();
    void changeLaunchAtLogin(bool enabled);

    SystemStore& store_;
    const LinkState& link_;

    SegmentedChoice* interval_ = nullptr;
    ToggleSwitch* linkEnabled_ = nullptr;
    SegmentedChoice* linkInterval_ = nullptr;
    std::array<QWidget*, 4> linkRows_{};
    QLabel* linkStatus_ = nullptr;
    QLabel* lastUpload_ = nullptr;
    QLabel* viewer_ = nullptr;
    QLabel* lanEndpoints_ = nullptr;
    std::array<ToggleSwitch*, allMenuBarItems.size()> menuSwitches_{};
    SegmentedChoice* unit_ = nullptr;
    ToggleSwitch* launchAtLogin_ = nullptr;
    QLabel* loginError_ = nullptr;
    QWidget* sourcesRow_ = nullptr;
    QLabel* sources_ = nullptr;
    QWidget* thisMacRow_ = nullptr;
    QLabel* thisMac_ = nullptr;
};

}  // namespace kelvora
