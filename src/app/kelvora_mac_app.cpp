#include "app/kelvora_mac_app.h"

#include <QApplication>
#include <QMenu>

#include "build_info.h"
#include "link/kelvora_app_delegate.h"
#include "platform/linux/procfs/proc_processes.h"
#include "platform/linux/xdg/desktop_applications.h"
#include "store/system_store.h"
#include "ui/app_icon.h"
#include "ui/menu_bar/status_item.h"
#include "ui/popover/popover_panel.h"
#include "ui/popover/popover_texts.h"
#include "ui/popover/popover_view.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/settings_window.h"

namespace kelvora {

KelvoraMacApp::KelvoraMacApp(std::unique_ptr<SystemStore> store, LinkUploader& uploader)
    : appDelegate_(std::make_unique<KelvoraAppDelegate>(uploader)), store_(std::move(store)) {
    // Every window carries the app's icon, and its app id is the desktop entry's,
    // so task bars match the windows to the entry.
    const QString appId = QString(build_info::productIdentifier) + ".mac";
    QGuiApplication::setWindowIcon(appIcon());
    QGuiApplication::setDesktopFileName(appId);
    store_->start();

    statusItem_ = std::make_unique<StatusItem>(appId);
    statusItem_->setText(QString::fromStdString(store_->menuBarText()));
    connect(store_.get(), &SystemStore::menuBarTextChanged, this,
            [this] { statusItem_->setText(QString::fromStdString(store_->menuBarText())); });
    statusItem_->setFigures(store_->menuBarFigures());
    connect(store_.get(), &SystemStore::menuBarFiguresChanged, this,
            [this] { statusItem_->setFigures(store_->menuBarFigures()); });

    panel_ = std::make_unique<PopoverPanel>();
    PopoverContent::Actions actions{
        [this] {
            panel_->hide();
            openWindow(SettingsWindow::identifier);
        },
        [] { QCoreApplication::quit(); },
        {},
        std::make_shared<ProcessTable>(platform::makeProcessList(platform::Sysroot::fromEnvironment()),
                                       std::make_shared<platform::DesktopApplications>()),
    };
    panel_->setContent(new PopoverView(*store_, uploader, actions));
    connect(statusItem_.get(), &StatusItem::activated, panel_.get(), &PopoverPanel::toggle);
    // The item's menu does what the popover's buttons do.
    QMenu& menu = statusItem_->menu();
    menu.addAction(popover_texts::settingsButton, this, actions.openSettings);
    menu.addAction(popover_texts::quitButton, this, actions.quit);
    connect(store_.get(), &SystemStore::popoverOpenChanged, this,
            [this] { statusItem_->setPopoverOpen(store_->popoverOpen()); });

    settingsWindow_ = std::make_unique<SettingsWindow>(*store_, uploader);

    appDelegate_->applicationDidFinishLaunching();
}

KelvoraMacApp::~KelvoraMacApp() = default;

void KelvoraMacApp::openWindow(const QString& identifier) {
    if (identifier == SettingsWindow::identifier) settingsWindow_->open();
}

void KelvoraMacApp::openPopover() {
    if (!panel_->isVisible()) panel_->openBelow(statusItem_->anchor());
}

}  // namespace kelvora
