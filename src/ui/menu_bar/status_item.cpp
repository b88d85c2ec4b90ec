/*
 * Shows the menu-bar text and figures in one of three places and moves them when the desktop
 * changes. Changes from the two watches restart a timer, whose timeout runs follow(); that picks
 * the place, and the showAs methods drop the old item and build the new one. Text, figures and
 * popover state are kept here, so a new item is filled from them whenever it is made. The menu is
 * shared by all the places and survives each move.
 */
#include "ui/menu_bar/status_item.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolTip>

#include "ui/menu_bar/figure_items.h"
#include "ui/menu_bar/label_window.h"
#include "ui/menu_bar/status_notifier_host_watch.h"
#include "ui/menu_bar/status_notifier_item.h"
#include "ui/menu_bar/tray_manager_watch.h"

namespace kelvora {

StatusItem::StatusItem(const QString& id, QObject* parent)
    : QObject(parent),
      id_(id),
      menu_(std::make_unique<QMenu>()),
      hosts_(new StatusNotifierHostWatch(QDBusConnection::sessionBus(), this)),
      trays_(new TrayManagerWatch(this)) {
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, &StatusItem::follow);
    // Starting a running timer restarts it, so changes at 0, 100 and 250 ms lead to one follow()
    // at 550 ms.
    connect(hosts_, &StatusNotifierHostWatch::changed, &settle_, qOverload<>(&QTimer::start));
    connect(trays_, &TrayManagerWatch::changed, &settle_, qOverload<>(&QTimer::start));
    // The first place is taken at once: nothing is on screen yet that could jump about.
    follow();
}

StatusItem::~StatusItem() = default;

FigureIcon& StatusItem::icon() const {
    if (!figureIcon_) figureIcon_.emplace();
    return *figureIcon_;
}

void StatusItem::follow() {
    // A notifier already there is kept. When a new one cannot be exported, control falls through
    // to the tray or the label, so the item still gets a place.
    if (hosts_->hostPresent() && (notifier_ || showAsNotifier())) return;
    if (trays_->trayPresent()) {
        if (!tray_) showAsTrayIcon();
        return;
    }
    if (!label_) showAsLabel();
}

// Gives false when the export fails. The tray icon is gone by then, and follow() builds it again
// if a tray is present; a label is dropped only after success, so it stays up through a failed
// try.
bool StatusItem::showAsNotifier() {
    // The toolkit's tray icons go over the bus themselves once a host runs,
    // at the object path this item needs: they go first.
    moreFigures_.reset();
    tray_.reset();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const bool iconShowsFigures = !StatusNotifierItem::hostShowsLabels(bus);
    // The figures are drawn before images(0) is read below, as setFigures() skips the drawing
    // while no icon shows them.
    if (iconShowsFigures) icon().setFigures(figures_);
    auto notifier =
        std::make_unique<StatusNotifierItem>(id_, iconShowsFigures ? icon().images(0) : markImages(), bus, menu_.get());
    if (!notifier->exported()) return false;
    label_.reset();
    notifier_ = std::move(notifier);
    kind_ = Kind::statusNotifier;
    iconShowsFigures_ = iconShowsFigures;
    notifier_->setText(text_);
    // The host reports only a point, so the anchor is a 1 by 1 rectangle there.
    connect(notifier_.get(), &StatusNotifierItem::activated, this,
            [this](QPoint at) { emit activated(QRect(at, QSize(1, 1))); });
    connect(notifier_.get(), &StatusNotifierItem::menuRequested, menu_.get(), [this](QPoint at) { menu_->popup(at); });
    if (iconShowsFigures_) showMoreFigures(FigureItems::Kind::statusNotifier);
    showToolTip();
    return true;
}

void StatusItem::showAsTrayIcon() {
    moreFigures_.reset();
    notifier_.reset();
    label_.reset();
    kind_ = Kind::trayIcon;
    iconShowsFigures_ = true;
    // The icon may be stale or not made yet: while a label was up, new figures were stored but not
    // drawn.
    icon().setFigures(figures_);
    tray_ = std::make_unique<QSystemTrayIcon>(icon().icon(0));
    tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A right click shows the menu, and the second click of a double click is a click of its own.
        if (reason == QSystemTrayIcon::Trigger) emit activated(tray_->geometry());
    });
    showMoreFigures(FigureItems::Kind::trayIcon);
    showToolTip();
    tray_->show();
}

namespace {

// The label has one colour for its whole text: the warning one while any figure in it has an alert.
bool anyWarning(const std::vector<MenuBarFigure>& figures) {
    return std::any_of(figures.begin(), figures.end(), [](const MenuBarFigure& figure) { return figure.warning; });
}

}  // namespace

void StatusItem::showAsLabel() {
    moreFigures_.reset();
    notifier_.reset();
    tray_.reset();
    kind_ = Kind::labelWindow;
    iconShowsFigures_ = false;
    label_ = std::make_unique<LabelWindow>();
    label_->setText(text_);
    // Text and warning come from the stored state, since the calls that set them may have come
    // before this label existed.
    label_->setWarning(anyWarning(figures_));
    connect(label_.get(), &LabelWindow::activated, this, &StatusItem::activated);
    connect(label_.get(), &LabelWindow::menuRequested, menu_.get(), [this](QPoint at) { menu_->popup(at); });
    label_->show();
}

void StatusItem::setText(const QString& text) {
    text_ = text;
    if (notifier_) notifier_->setText(text);
    // A tray icon has no text beside it, so a new text reaches it only as its tooltip, and not
    // while the popover is open.
    if (tray_) showToolTip();
    if (label_) label_->setText(text);
    if (moreFigures_) moreFigures_->setText(text);
}

void StatusItem::setFigures(const std::vector<MenuBarFigure>& figures) {
    figures_ = figures;
    if (label_) label_->setWarning(anyWarning(figures_));
    if (!iconShowsFigures_) return;
    const QList<qsizetype> redrawn = icon().setFigures(figures);
    // Picture 0 is this item's own. With {0, 2} redrawn it gets a new icon here and the list goes
    // on to the items beside it; with {2} alone this item is left untouched.
    if (redrawn.contains(0)) {
        if (notifier_) notifier_->setIcon(icon().images(0));
        if (tray_) tray_->setIcon(icon().icon(0));
    }
    // Called even when nothing was redrawn, so that the number of items can follow the number of
    // figures.
    if (moreFigures_) moreFigures_->show(icon(), redrawn);
}

void StatusItem::showMoreFigures(FigureItems::Kind kind) {
    moreFigures_ = std::make_unique<FigureItems>(id_, kind, *menu_);
    moreFigures_->setText(text_);
    moreFigures_->setToolTipShown(!popoverOpen_);
    // The list of redrawn pictures can be empty: these items are all new, and new items get their
    // picture anyway.
    moreFigures_->show(icon(), {});
    connect(moreFigures_.get(), &FigureItems::activated, this, &StatusItem::activated);
}

void StatusItem::setPopoverOpen(bool open) {
    if (open == popoverOpen_) return;
    popoverOpen_ = open;
    // Hides a tooltip that is already on screen; showToolTip() then empties the text, so that
    // hovering brings up no other.
    if (open && tray_) QToolTip::hideText();
    showToolTip();
}

void StatusItem::showToolTip() {
    if (notifier_) notifier_->setToolTipShown(!popoverOpen_);
    if (tray_) tray_->setToolTip(popoverOpen_ ? QString() : text_);
    if (moreFigures_) moreFigures_->setToolTipShown(!popoverOpen_);
}

// The tray icon or label gives its real place. A notifier falls back to one pixel at the corner of
// the available area, and without a screen the rectangle is null.
QRect StatusItem::anchor() const {
    if (tray_) return tray_->geometry();
    if (label_) return label_->geometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QRect(screen->availableGeometry().topRight(), QSize(1, 1)) : QRect();
}

}  // namespace kelvora
