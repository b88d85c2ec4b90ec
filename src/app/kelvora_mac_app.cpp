#include "app/kelvora_mac_app.h"

#include <QApplication>

#include "build_info.h"
#include "link/kelvora_app_delegate.h"
#include "store/system_store.h"
#include "ui/app_icon.h"
#include "ui/menu_bar/status_item.h"
#include "ui/popover/popover_panel.h"
#include "ui/popover/popover_view.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/settings_window.h"

namespace kelvora {

KelvoraMacApp::KelvoraMacApp(std::unique_ptr<SystemStore> store)
    : appDelegate_(std::make_unique<KelvoraAppDelegate>(store->link())), store_(std::move(store)) {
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

    panel_ = std::make_unique<PopoverPanel>();
    PopoverContent::Actions actions{
        [this] {
            panel_->hide();
            openWindow(SettingsWindow::identifier);
        },
        [] { QCoreApplication::quit(); },
    };
    panel_->setContent(new PopoverView(*store_, actions));
    connect(statusItem_.get(), &StatusItem::activated, panel_.get(), &PopoverPanel::toggle);

    settingsWindow_ = std::make_unique<SettingsWindow>(*store_);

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
