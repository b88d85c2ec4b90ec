#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include "store/menu_bar_text.h"
#include "ui/menu_bar/figure_icon.h"
#include "ui/menu_bar/figure_items.h"

class QMenu;
class QSystemTrayIcon;

namespace kelvora {

class LabelWindow;
class StatusNotifierHostWatch;
class StatusNotifierItem;
class TrayManagerWatch;

// The menu-bar item on this desktop: a status notifier item where the panel
// hosts them, else a tray icon, else a label window at the top of the screen.
// It follows the desktop as panels and trays start and stop, so a panel that
// starts after the application still gets the item, and a tray that goes
// away leaves the label in its place until one returns.
// The figures are always in sight: as the notifier's label where the host
// draws labels, else drawn into icons, one square per figure: this item's
// for the first, items of the same kind beside it for the others. Every
// tooltip holds the whole text, except while the popover is open. A right
// click on any of them shows the item's menu.
class StatusItem : public QObject {
    Q_OBJECT

public:
    enum class Kind { statusNotifier, trayIcon, labelWindow };

    // How long the item waits after a change of the desktop before it moves,
    // so that a panel that brings its host and its tray together moves it once.
    static constexpr int settleMs = 300;

    explicit StatusItem(const QString& id, QObject* parent = nullptr);
    ~StatusItem() override;

    Kind kind() const { return kind_; }
    // Whether the icon shows the figures, rather than the host a label.
    bool iconShowsFigures() const { return iconShowsFigures_; }
    const FigureIcon& figureIcon() const { return icon(); }
    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The figures the icons draw, where they draw them.
    void setFigures(const std::vector<MenuBarFigure>& figures);
    // The items beside this one for the figures after the first; null where
    // the icon shows no figures.
    const FigureItems* moreFigures() const { return moreFigures_.get(); }
    // The menu a right click shows on every kind of item; its owner fills it.
    QMenu& menu() const { return *menu_; }
    // While the popover is open, the item shows no tooltip over it.
    void setPopoverOpen(bool open);
    // Where the item sits on screen, for a popover opened without a click. A
    // notifier host tells that only with a click: the top-right corner then.
    QRect anchor() const;

signals:
    // The user clicked the item; anchor is where it sits on screen.
    void activated(QRect anchor);

private:
    // Takes the place the desktop offers now.
    void follow();
    bool showAsNotifier();
    void showAsTrayIcon();
    void showAsLabel();
    void showMoreFigures(FigureItems::Kind kind);
    void showToolTip();
    // Made when first wanted: a label window draws no icon, and the mark
    // alone, in every size, loads a face of the bold font.
    FigureIcon& icon() const;

    QString id_;
    Kind kind_ = Kind::labelWindow;
    bool iconShowsFigures_ = false;
    bool popoverOpen_ = false;
    QString text_;
    std::vector<MenuBarFigure> figures_;  // the latest, drawn only where icons show them
    mutable std::optional<FigureIcon> figureIcon_;
    // Before the items, which show it: it outlives them.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<StatusNotifierItem> notifier_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<LabelWindow> label_;
    std::unique_ptr<FigureItems> moreFigures_;
    StatusNotifierHostWatch* hosts_ = nullptr;
    TrayManagerWatch* trays_ = nullptr;
    QTimer settle_;
};

}  // namespace kelvora
