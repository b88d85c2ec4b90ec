#pragma once

#include <vector>

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace kelvora::testing {

// What a panel makes of a status notifier item's replies.

// One entry of a menu layout, (ia{sv}av), with its children.
struct MenuEntry {
    int id = -1;
    QVariantMap properties;
    std::vector<MenuEntry> children;
};

inline MenuEntry menuEntry(const QDBusArgument& arg) {
    MenuEntry entry;
    arg.beginStructure();
    arg >> entry.id >> entry.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        entry.children.push_back(menuEntry(child.variant().value<QDBusArgument>()));
    }
    arg.endArray();
    arg.endStructure();
    return entry;
}

// The title of a ToolTip property: (icon name, pixmaps, title, description).
inline QString toolTipTitle(const QVariant& toolTip) {
    const QDBusArgument arg = toolTip.value<QDBusArgument>();
    QString iconName, title, description;
    arg.beginStructure();
    arg >> iconName;
    arg.beginArray();
    while (!arg.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        arg.beginStructure();
        arg >> width >> height >> bytes;
        arg.endStructure();
    }
    arg.endArray();
    arg >> title >> description;
    arg.endStructure();
    return title;
}

}  // namespace kelvora::testing
