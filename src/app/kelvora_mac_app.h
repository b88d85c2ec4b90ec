#pragma once

#include <memory>

#include <QObject>

namespace kelvora {

class KelvoraAppDelegate;
class LinkUploader;
class PopoverPanel;
class SettingsWindow;
class StatusItem;
class SystemStore;

// The application: holds the delegate on the uploader and the one store
// feeding it, made and started before any scene exists, then the menu-bar item
// with its popover and the settings window scene; the views read the
// uploader's state.
class KelvoraMacApp : public QObject {
    Q_OBJECT

public:
    // Starts the store; the uploader, the one the store feeds, must outlive the application.
    KelvoraMacApp(std::unique_ptr<SystemStore> store, LinkUploader& uploader);
    ~KelvoraMacApp() override;

    SystemStore& store() const { return *store_; }
    StatusItem& statusItem() const { return *statusItem_; }
    PopoverPanel& panel() const { return *panel_; }
    SettingsWindow& settingsWindow() const { return *settingsWindow_; }

    // Opens a scene by its identifier; "settings" is the only one.
    void openWindow(const QString& identifier);
    // Opens the popover below the item, as a click does; another start of the application asks for it.
    void openPopover();

private:
    std::unique_ptr<KelvoraAppDelegate> appDelegate_;
    std::unique_ptr<SystemStore> store_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<PopoverPanel> panel_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
};

}  // namespace kelvora
