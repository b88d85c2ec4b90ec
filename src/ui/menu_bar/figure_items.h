#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace kelvora {

class FigureIcon;
class StatusNotifierItem;

// The items beside the menu-bar item where each item is one square icon: one
// of the item's kind for every figure after the first, showing that figure's
// picture, with the whole text as its tooltip. A click on any of them is a
// click on the item, and a right click shows the item's menu.
class FigureItems : public QObject {
    Q_OBJECT

public:
    enum class Kind { statusNotifier, trayIcon };

    // The menu is not taken: it must outlive the items.
    FigureItems(const QString& id, Kind kind, QMenu& menu, QObject* parent = nullptr);
    ~FigureItems() override;

    // One item per picture after the first; the redrawn pictures and new items
    // get their picture, the others are left as they are.
    void show(const FigureIcon& icon, const QList<qsizetype>& redrawn);
    void setText(const QString& text);
    void setToolTipShown(bool shown);
    qsizetype count() const;

signals:
    void activated(QRect anchor);

private:
    void add();
    void removeFrom(size_t kept);
    void setPicture(size_t item, const FigureIcon& icon);

    QString id_;
    Kind kind_;
    QMenu& menu_;
    QString text_;
    bool toolTipShown_ = true;
    std::vector<std::unique_ptr<StatusNotifierItem>> notifiers_;
    std::vector<std::unique_ptr<QSystemTrayIcon>> trays_;
};

}  // namespace kelvora
