/*
 * Exports a QMenu over D-Bus so that a desktop panel can show it and send clicks back.
 * DBusMenuAdaptor answers the calls by reading the menu's current actions each time, so there is
 * no second copy to keep in step. DBusMenu watches the menu for added, removed and changed
 * actions, raises the revision and announces it, upon which a client can fetch the layout again.
 * The structures and their stream operators define the wire format, and must be registered before
 * a message carries them.
 */
#include "ui/menu_bar/dbus_menu.h"

#include <optional>

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace kelvora {

// One entry and, for the root, the entries below it: (ia{sv}av), each child a
// variant holding the same structure.
struct DBusMenuLayout {
    // 0 is the root; an entry's id is its position among the menu's actions, counted from 1.
    // Adding or removing an action can therefore shift the ids after it.
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItems = QList<DBusMenuItem>;

struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEvents = QList<DBusMenuEvent>;

}  // namespace kelvora

// These have to stand at global scope and ahead of the first use of the types in a QVariant, which
// comes in the operators below.
Q_DECLARE_METATYPE(kelvora::DBusMenuLayout)
Q_DECLARE_METATYPE(kelvora::DBusMenuItem)
Q_DECLARE_METATYPE(kelvora::DBusMenuItemKeys)
Q_DECLARE_METATYPE(kelvora::DBusMenuEvent)

namespace kelvora {

// Fields must be streamed in the order of the signature, and operator>> has to match. Each child
// is wrapped in a variant, whose marshalling comes back to this operator through the registered
// type.
QDBusArgument& operator<<(QDBusArgument& out, const DBusMenuLayout& layout) {
    out.beginStructure();
    out << layout.id << layout.properties;
    // The element type is named up front so that an entry without children still sends a correctly
    // typed empty array.
    out.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout& child : layout.children) out << QDBusVariant(QVariant::fromValue(child));
    out.endArray();
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, DBusMenuLayout& layout) {
    in.beginStructure();
    in >> layout.id >> layout.properties;
    layout.children.clear();
    in.beginArray();
    while (!in.atEnd()) {
        QDBusVariant child;
        in >> child;
        layout.children.append(qdbus_cast<DBusMenuLayout>(child.variant()));
    }
    in.endArray();
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const DBusMenuItem& item) {
    out.beginStructure();
    out << item.id << item.properties;
    out.endStructure();
    return out;
}
// The slots here only send items, but registering a type with Qt D-Bus takes both directions.
const QDBusArgument& operator>>(const QDBusArgument& in, DBusMenuItem& item) {
    in.beginStructure();
    in >> item.id >> item.properties;
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const DBusMenuItemKeys& keys) {
    out.beginStructure();
    out << keys.id << keys.names;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, DBusMenuItemKeys& keys) {
    in.beginStructure();
    in >> keys.id >> keys.names;
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const DBusMenuEvent& event) {
    out.beginStructure();
    out << event.id << event.eventId << event.data << event.timestamp;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, DBusMenuEvent& event) {
    in.beginStructure();
    in >> event.id >> event.eventId >> event.data >> event.timestamp;
    in.endStructure();
    return in;
}

namespace {

// The protocol marks the access key with "_" where the toolkit uses "&".
QString protocolLabel(const QString& text) {
    // "&Quit" becomes "_Quit", "A && B" becomes "A & B", and a literal underscore is doubled so
    // that it is not taken for an access key. A lone "&" at the very end is kept.
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&') label += '_';
            label += text[i];
        } else if (text[i] == '_') {
            label += "__";
        } else {
            label += text[i];
        }
    }
    return label;
}

// An empty list of names asks for all properties. The map is taken by value, so erasing from it
// leaves the caller's copy alone.
QVariantMap only(QVariantMap properties, const QStringList& names) {
    if (names.isEmpty()) return properties;
    for (auto it = properties.begin(); it != properties.end();) {
        it = names.contains(it.key()) ? std::next(it) : properties.erase(it);
    }
    return properties;
}

}  // namespace

class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenu* menu) : QDBusAbstractAdaptor(menu), menu_(menu) {}

    uint version() const { return 3; }
    QString textDirection() const { return QGuiApplication::isRightToLeft() ? "rtl" : "ltr"; }
    QString status() const { return "normal"; }
    QStringList iconThemePath() const { return {}; }

public slots:
    // The reply carries the revision first and then the layout, which is an output argument. A
    // client compares that revision with the one in LayoutUpdated.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   kelvora::DBusMenuLayout& layout) {
        std::optional<QVariantMap> properties = propertiesOf(parentId);
        if (!properties) {
            unknown(parentId);
            return menu_->revision();
        }
        layout = {parentId, only(*properties, propertyNames), {}};
        // The menu is flat, so any depth other than 0, negative ones included, gives the same
        // single level of children. The ids stay within entries(), so propertiesOf always has a
        // value to dereference here.
        if (parentId == 0 && recursionDepth != 0) {
            for (int id = 1; id <= entries(); ++id)
                layout.children.append({id, only(*propertiesOf(id), propertyNames), {}});
        }
        return menu_->revision();
    }

    QList<kelvora::DBusMenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
        DBusMenuItems items;
        QList<int> wanted = ids;
        // No ids means the root and all entries. Ids that don't exist are left out of the answer
        // without an error.
        if (wanted.isEmpty()) {
            for (int id = 0; id <= entries(); ++id) wanted.append(id);
        }
        for (int id : wanted) {
            if (std::optional<QVariantMap> properties = propertiesOf(id))
                items.append({id, only(*properties, propertyNames)});
        }
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name) {
        const std::optional<QVariantMap> properties = propertiesOf(id);
        if (!properties) {
            unknown(id);
            return {};
        }
        return QDBusVariant(properties->value(name));
    }

    void Event(int id, const QString& eventId, const QDBusVariant&, uint) {
        if (!handle(id, eventId)) unknown(id);
    }

    // An unknown id does not stop the rest of the group; it is reported back in the returned list.
    QList<int> EventGroup(const QList<kelvora::DBusMenuEvent>& events) {
        QList<int> idErrors;
        for (const DBusMenuEvent& event : events) {
            if (!handle(event.id, event.eventId)) idErrors.append(event.id);
        }
        return idErrors;
    }

    // The menu is built before it is asked for: nothing to bring up to date.
    bool AboutToShow(int) { return false; }
    // The returned list names menus that need a refresh, and stays empty; unknown ids go into the
    // second output argument.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        for (int id : ids) {
            if (!propertiesOf(id)) idErrors.append(id);
        }
        return {};
    }

signals:
    void ItemsPropertiesUpdated(const QList<kelvora::DBusMenuItem>& updated,
                                const QList<kelvora::DBusMenuItemKeys>& removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    friend class DBusMenu;

    int entries() const { return menu_->menu() ? int(menu_->menu()->actions().size()) : 0; }

    // Maps id 1 to index 0 and so on. The root, ids out of range and a missing menu all give null,
    // the last because entries() is then 0 and the menu is not touched.
    QAction* action(int id) const { return id >= 1 && id <= entries() ? menu_->menu()->actions()[id - 1] : nullptr; }

    // Returns nullopt for an unknown id, which callers turn into an error or skip. Enabled and
    // visible are sent only when false, since the protocol takes them as true when absent. Hidden
    // actions stay in the list, so hiding one leaves the other ids alone.
    std::optional<QVariantMap> propertiesOf(int id) const {
        if (id == 0) return QVariantMap{{"children-display", "submenu"}};
        const QAction* entry = action(id);
        if (!entry) return std::nullopt;
        QVariantMap properties;
        if (entry->isSeparator()) {
            properties["type"] = "separator";
        } else {
            properties["label"] = protocolLabel(entry->text());
        }
        if (!entry->isEnabled()) properties["enabled"] = false;
        if (!entry->isVisible()) properties["visible"] = false;
        return properties;
    }

    // Returns whether the id exists, not whether anything happened: other event types, the root
    // and disabled entries are accepted and ignored. Using the entry as the timer's context drops
    // the click if the action is deleted before it fires.
    bool handle(int id, const QString& eventId) {
        QAction* entry = action(id);
        if (id != 0 && !entry) return false;
        // After the reply: the action may end the process or open a window.
        if (eventId == "clicked" && entry && entry->isEnabled()) QTimer::singleShot(0, entry, &QAction::trigger);
        return true;
    }

    // Once an error reply is sent, Qt D-Bus ignores the slot's return value, so callers may return
    // anything afterwards. The context belongs to menu_, the adaptor's parent, and there is a
    // caller to answer only during a D-Bus call.
    void unknown(int id) const {
        if (menu_->calledFromDBus())
            menu_->sendErrorReply(QDBusError::InvalidArgs, QString("no menu entry %1").arg(id));
    }

    DBusMenu* menu_;
};

DBusMenu::DBusMenu(QMenu& menu, QObject* parent) : QObject(parent), menu_(&menu) {
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItems>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEvents>();
    // The adaptor is a child of this object, which is how Qt D-Bus finds it and what deletes it.
    // It has to exist before the filter is installed, because eventFilter emits through it.
    adaptor_ = new DBusMenuAdaptor(this);
    menu.installEventFilter(this);
}

bool DBusMenu::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == menu_ &&
        (type == QEvent::ActionAdded || type == QEvent::ActionRemoved || type == QEvent::ActionChanged)) {
        // Raised before the signal, so that a client reacting to it reads the new number from
        // GetLayout. Parent 0 marks the whole menu as changed, even if only one label differs.
        ++revision_;
        emit adaptor_->LayoutUpdated(revision_, 0);
    }
    // The event is passed on, so the menu itself still handles the change.
    return QObject::eventFilter(watched, event);
}

}  // namespace kelvora

#include "dbus_menu.moc"
