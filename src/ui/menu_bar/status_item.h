#pragma once

#include <memory>
#include <vector>

#include <QObject>
#include <QRect>
#include <QString>

#include "store/menu_bar_text.h"
#include "ui/menu_bar/figure_icon.h"
#include "ui/menu_bar/figure_items.h"

class QSystemTrayIcon;

namespace kelvora {

class LabelWindow;
class StatusNotifierItem;

// The menu-bar item on this desktop: a status notifier item where the panel
// hosts them, else a tray icon, else a label window at the top of the screen.
// The figures are always in sight: as the notifier's label where the host
// draws labels, else drawn into icons, one square per figure: this item's
// for the first, items of the same kind beside it for the others. The tooltip
// holds the whole text.
class StatusItem : public QObject {
    Q_OBJECT

public:
    enum class Kind { statusNotifier, trayIcon, labelWindow };

    explicit StatusItem(const QString& id, QObject* parent = nullptr);
    ~StatusItem() override;

    Kind kind() const { return kind_; }
    // Whether the icon shows the figures, rather than the host a label.
    bool iconShowsFigures() const { return iconShowsFigures_; }
    const FigureIcon& figureIcon() const { return figureIcon_; }
    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The figures the icons draw, where they draw them.
    void setFigures(const std::vector<MenuBarFigure>& figures);
    // The items beside this one for the figures after the first; null where
    // the icon shows no figures.
    const FigureItems* moreFigures() const { return moreFigures_.get(); }
    // Where the item sits on screen, for a popover opened without a click. A
    // notifier host tells that only with a click: the top-right corner then.
    QRect anchor() const;

signals:
    // The user clicked the item; anchor is where it sits on screen.
    void activated(QRect anchor);

private:
    void showMoreFigures(const QString& id, FigureItems::Kind kind);

    Kind kind_ = Kind::labelWindow;
    bool iconShowsFigures_ = false;
    QString text_;
    FigureIcon figureIcon_;
    std::unique_ptr<StatusNotifierItem> notifier_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<LabelWindow> label_;
    std::unique_ptr<FigureItems> moreFigures_;
};

}  // namespace kelvora
