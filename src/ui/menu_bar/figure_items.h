#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class QSystemTrayIcon;

namespace kelvora {

class FigureIcon;
class StatusNotifierItem;

// The items beside the menu-bar item where each item is one square icon: one
// of the item's kind for every figure after the first, showing that figure's
// picture, with the whole text as its tooltip. A click on any of them is a
// click on the item.
class FigureItems : public QObject {
    Q_OBJECT

public:
    enum class Kind { statusNotifier, trayIcon };

    FigureItems(const QString& id, Kind kind, QObject* parent = nullptr);
    ~FigureItems() override;

    // One item per picture after the first; the redrawn pictures and new items
    // get their picture, the others are left as they are.
    void show(const FigureIcon& icon, const QList<qsizetype>& redrawn);
    void setText(const QString& text);
    qsizetype count() const;

signals:
    void activated(QRect anchor);

private:
    void add();
    void removeFrom(size_t kept);
    void setPicture(size_t item, const FigureIcon& icon);

    QString id_;
    Kind kind_;
    QString text_;
    std::vector<std::unique_ptr<StatusNotifierItem>> notifiers_;
    std::vector<std::unique_ptr<QSystemTrayIcon>> trays_;
};

}  // namespace kelvora
