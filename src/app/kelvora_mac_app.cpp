#include "app/kelvora_mac_app.h"

#include <QApplication>
#include <QMenu>
#include <QPixmapCache>
#include <QPointer>

#include "build_info.h"
#include "link/kelvora_app_delegate.h"
#include "platform/free_memory.h"
#include "platform/linux/procfs/proc_processes.h"
#include "platform/linux/xdg/desktop_applications.h"
#include "store/system_store.h"
#include "ui/app_icon.h"
#include "ui/font_faces.h"
#include "ui/menu_bar/status_item.h"
#include "ui/popover/popover_panel.h"
#include "ui/popover/popover_texts.h"
#include "ui/popover/popover_view.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/settings_window.h"

namespace kelvora {

namespace {
// A popover's drop may run this much late, with other wake-ups.
constexpr auto dropTolerance = std::chrono::seconds(5);
}  // namespace

KelvoraMacApp::KelvoraMacApp(std::unique_ptr<SystemStore> store, LinkUploader& uploader, std::chrono::nanoseconds keep)
    : appDelegate_(std::make_unique<KelvoraAppDelegate>(uploader)),
      uploader_(uploader),
      keep_(keep),
      store_(std::move(store)) {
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

    connect(statusItem_.get(), &StatusItem::activated, this, [this](const QRect& anchor) { panel().toggle(anchor); });
    // The item's menu does what the popover's buttons do.
    QMenu& menu = statusItem_->menu();
    menu.addAction(popover_texts::settingsButton, this, [this] { openWindow(SettingsWindow::identifier); });
    menu.addAction(popover_texts::quitButton, this, [] { QCoreApplication::quit(); });
    connect(store_.get(), &SystemStore::popoverOpenChanged, this, &KelvoraMacApp::popoverOpenChanged);

    settingsWindow_ = std::make_unique<SettingsWindow>(*store_, uploader);

    appDelegate_->applicationDidFinishLaunching();
}

KelvoraMacApp::~KelvoraMacApp() { panelDrop_.cancel(); }

PopoverPanel& KelvoraMacApp::panel() {
    if (panel_) return *panel_;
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
    panel_->setContent(new PopoverView(*store_, uploader_, actions));
    return *panel_;
}

void KelvoraMacApp::popoverOpenChanged() {
    const bool open = store_->popoverOpen();
    statusItem_->setPopoverOpen(open);
    panelDrop_.cancel();
    if (open) return;
    panelDrop_ = store_->scheduler().schedule(keep_, dropTolerance, [weak = QPointer(this)] {
        if (weak) weak->dropClosedPanel();
    });
}

// What the popover held (widgets, its window's buffer) goes back to the
// system, not only to the allocator's free lists. The style's pixmaps go too:
// they are keyed by palette, and the next popover's palettes are new ones, so
// each popover made would add its own until the cache is full. So do the
// font faces its text loaded, the bold Japanese one above all.
void KelvoraMacApp::dropClosedPanel() {
    if (!panel_ || panel_->isVisible()) return;
    panel_.reset();
    QPixmapCache::clear();
    dropLoadedFontFaces();
    platform::returnFreeMemory();
}

void KelvoraMacApp::openWindow(const QString& identifier) {
    if (identifier == SettingsWindow::identifier) settingsWindow_->open();
}

void KelvoraMacApp::openPopover() {
    if (!panel().isVisible()) panel_->openBelow(statusItem_->anchor());
}

}  // namespace kelvora
