/*
 * Drives an exported menu the way a desktop panel would, over a private D-Bus bus with one
 * connection for the application and one for the panel. The fixture fills a menu and registers its
 * exported object; the tests then call its methods from the panel side and compare the replies,
 * the triggered actions and the layout signals with the menu itself. Both ends live in this
 * process, so calls are asynchronous and results are waited for.
 */
#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <gtest/gtest.h>

#include "support/panel_reading.h"
#include "support/private_bus.h"
#include "support/wait_for.h"
#include "ui/menu_bar/dbus_menu.h"

namespace kelvora {
namespace {

using testing::waitFor;

// Collects the layout signals the menu sends over the bus.
class LayoutSignals : public QObject {
    Q_OBJECT

public:
    std::vector<uint> revisions;

public slots:
    void updated(uint revision, int) { revisions.push_back(revision); }
};

class DBusMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        // The order matters: the tests address entries by id, and the separator takes one too, so
        // the first action is 1 and the last is 3.
        settings = menu.addAction("設定…");
        menu.addSeparator();
        quit = menu.addAction("終了");
        ASSERT_TRUE(app.registerObject("/MenuBar", &exported, QDBusConnection::ExportAdaptors));
    }

    // Sends without blocking, since the object that must answer is served by this same process. A
    // call still unfinished after the wait gives an InvalidMessage, which matches neither the
    // reply nor the error type the tests expect.
    QDBusMessage call(const char* method, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(app.baseService(), "/MenuBar", DBusMenu::interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = panel.asyncCall(message);
        waitFor([&] { return pending.isFinished(); });
        return pending.reply();
    }

    // Members are built in this order and destroyed in reverse: the bus comes before its
    // connections, and the menu before the exported object that is constructed from it.
    testing::PrivateBus bus;
    QDBusConnection panel = bus.connect("panel");
    QDBusConnection app = bus.connect("app");
    QMenu menu;
    QAction* settings = nullptr;
    QAction* quit = nullptr;
    DBusMenu exported{menu};
};

TEST_F(DBusMenuTest, TheLayoutHoldsTheMenusEntriesAsVariantsBelowTheRoot) {
    const QDBusMessage reply = call("GetLayout", {0, -1, QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Panels decode exactly this: a revision, then each child wrapped in a variant.
    EXPECT_EQ(reply.signature(), "u(ia{sv}av)");
    EXPECT_EQ(reply.arguments().at(0).toUInt(), exported.revision());
    const testing::MenuEntry root = testing::menuEntry(reply.arguments().at(1).value<QDBusArgument>());
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.properties.value("children-display").toString(), "submenu");
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].id, 1);
    EXPECT_EQ(root.children[0].properties.value("label").toString(), "設定…");
    EXPECT_EQ(root.children[1].properties.value("type").toString(), "separator");
    EXPECT_EQ(root.children[2].id, 3);
    EXPECT_EQ(root.children[2].properties.value("label").toString(), "終了");

    // Only the properties asked for; no children below depth 0.
    const QDBusMessage shallow = call("GetLayout", {0, 0, QStringList{"label"}});
    // The root carries "children-display", as seen above, but no "label", so filtering by "label"
    // leaves its properties empty.
    const testing::MenuEntry bare = testing::menuEntry(shallow.arguments().at(1).value<QDBusArgument>());
    EXPECT_TRUE(bare.children.empty());
    EXPECT_TRUE(bare.properties.isEmpty());
}

TEST_F(DBusMenuTest, AClickedEntryTriggersItsActionAndUnknownEntriesAreRefused) {
    int quits = 0;
    int openings = 0;
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });
    QObject::connect(settings, &QAction::triggered, [&] { ++openings; });
    // The arguments are id, event name, data in a variant and a timestamp; 0u makes the last one
    // unsigned on the wire.
    EXPECT_EQ(call("Event", {3, "clicked", QVariant::fromValue(QDBusVariant(QString())), 0u}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return quits == 1; }));
    // Hovering is no click.
    call("Event", {1, "hovered", QVariant::fromValue(QDBusVariant(QString())), 0u});
    // Nothing signals that an action was not triggered, so pending events get time to arrive
    // before the count is checked.
    testing::settle();
    EXPECT_EQ(openings, 0);

    // The menu's ids end at 3, so 9 names no entry.
    EXPECT_EQ(call("Event", {9, "clicked", QVariant::fromValue(QDBusVariant(QString())), 0u}).type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(call("GetLayout", {9, -1, QStringList()}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call("GetProperty", {1, "label"}).arguments().at(0).value<QDBusVariant>().variant().toString(), "設定…");
}

TEST_F(DBusMenuTest, AChangedMenuGivesANewRevision) {
    LayoutSignals layouts;
    // Subscribed before the menu changes, or the signal could be missed.
    ASSERT_TRUE(panel.connect(app.baseService(), "/MenuBar", DBusMenu::interface, "LayoutUpdated", &layouts,
                              SLOT(updated(uint, int))));
    settings->setEnabled(false);
    ASSERT_TRUE(waitFor([&] { return !layouts.revisions.empty(); }));
    // The last signal is compared, so several signals for one change would also pass.
    EXPECT_EQ(layouts.revisions.back(), exported.revision());
    const QDBusMessage reply = call("GetLayout", {0, -1, QStringList()});
    EXPECT_EQ(reply.arguments().at(0).toUInt(), exported.revision());
    EXPECT_EQ(
        testing::menuEntry(reply.arguments().at(1).value<QDBusArgument>()).children[0].properties.value("enabled"),
        QVariant(false));
}

}  // namespace
}  // namespace kelvora

#include "dbus_menu_test.moc"
