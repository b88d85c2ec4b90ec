#pragma once

#include <QDBusContext>
#include <QMenu>
#include <QObject>
#include <QPointer>

namespace kelvora {

class DBusMenuAdaptor;

// A menu offered to a panel over the desktop's menu protocol: the panel reads
// the layout and draws the menu itself, and the entry the user picks comes
// back as an event that triggers its action. The root is entry 0, the menu's
// actions are entries 1, 2, … in their order. Register the object with
// QDBusConnection::ExportAdaptors. A change of the menu's actions gives a new
// layout revision, which the panel is told of. A call about an entry it does
// not have is answered with an error.
class DBusMenu : public QObject, public QDBusContext {
    Q_OBJECT

public:
    static constexpr auto interface = "com.canonical.dbusmenu";

    explicit DBusMenu(QMenu& menu, QObject* parent = nullptr);

    QMenu* menu() const { return menu_; }
    uint revision() const { return revision_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QMenu> menu_;
    uint revision_ = 1;
    DBusMenuAdaptor* adaptor_ = nullptr;
};

}  // namespace kelvora
