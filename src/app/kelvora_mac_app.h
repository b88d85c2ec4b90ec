#pragma once

#include <chrono>
#include <memory>

#include <QObject>

#include "platform/scheduler.h"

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
// uploader's state. The popover is made when first wanted and dropped, with
// its widgets and window buffers, once it has stayed closed for a while: the
// app spends most of its life with it closed.
class KelvoraMacApp : public QObject {
    Q_OBJECT

public:
    // How long a closed popover is kept for a quick look again.
    static constexpr std::chrono::seconds popoverKeep{30};

    // Starts the store; the uploader, the one the store feeds, must outlive the
    // application. A closed popover is dropped after keep on the store's scheduler.
    KelvoraMacApp(std::unique_ptr<SystemStore> store, LinkUploader& uploader,
                  std::chrono::nanoseconds keep = popoverKeep);
    ~KelvoraMacApp() override;

    SystemStore& store() const { return *store_; }
    StatusItem& statusItem() const { return *statusItem_; }
    // The popover, made here when there is none.
    PopoverPanel& panel();
    // Whether a popover exists now.
    bool hasPanel() const { return panel_ != nullptr; }
    SettingsWindow& settingsWindow() const { return *settingsWindow_; }

    // Opens a scene by its identifier; "settings" is the only one.
    void openWindow(const QString& identifier);
    // Opens the popover below the item, as a click does; another start of the application asks for it.
    void openPopover();

private:
    void popoverOpenChanged();
    void dropClosedPanel();

    std::unique_ptr<KelvoraAppDelegate> appDelegate_;
    LinkUploader& uploader_;
    std::chrono::nanoseconds keep_;
    std::unique_ptr<SystemStore> store_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<PopoverPanel> panel_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    platform::ScheduledWork panelDrop_;
};

}  // namespace kelvora
