/*
 * Checks the tray item from the host's side, over a D-Bus of the test's own. The item is exported
 * on the `app` connection, while `panel` carries the stub watcher, reads properties, calls methods
 * and listens for signals, so what the tests see has crossed the bus. Messages are dispatched by
 * the event loop of this same thread, which is why outcomes are awaited with waitFor instead of
 * being checked straight after a call. Tests start the watcher themselves, since the moment it
 * appears is part of what they check.
 */
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QMenu>
#include <gtest/gtest.h>

#include "support/panel_reading.h"
#include "support/private_bus.h"
#include "support/remote_property.h"
#include "support/stub_status_notifier_watcher.h"
#include "support/wait_for.h"
#include "ui/menu_bar/dbus_menu.h"
#include "ui/menu_bar/status_notifier_item.h"

namespace kelvora {
namespace {

// Collects the label signals the item sends over the bus.
class LabelRecorder : public QObject {
    Q_OBJECT

public:
    // One {label, guide} pair per signal in order of arrival, so the size counts the signals and
    // the index gives their order.
    QList<QStringList> labels;
    int toolTips = 0, titles = 0;

public slots:
    // D-Bus signals are connected by signature string, so the handlers have to be real slots with
    // these exact parameter types; a lambda would not do.
    void newLabel(const QString& label, const QString& guide) { labels.append({label, guide}); }
    void newToolTip() { ++toolTips; }
    void newTitle() { ++titles; }
};

using testing::waitFor;

class StatusNotifierItemTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs against a bus
    // or connection that did not come up.
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        ASSERT_TRUE(panel.isConnected());
        ASSERT_TRUE(app.isConnected());
    }

    // Kept out of SetUp so that a test can create the item, or change the watcher, first.
    void startWatcher() { ASSERT_TRUE(watcher.start()); }

    QVariant itemProperty(const StatusNotifierItem& item, const char* name) {
        return testing::remoteProperty(panel, item.serviceName(), StatusNotifierItem::objectPath,
                                       "org.kde.StatusNotifierItem", name);
    }

    // The order matters: the connections are made from the bus and the watcher from `panel`.
    // Destruction runs the other way, so the bus goes last.
    testing::PrivateBus bus;
    QDBusConnection panel = bus.connect("panel");
    QDBusConnection app = bus.connect("app");
    testing::StubStatusNotifierWatcher watcher{panel};
};

TEST_F(StatusNotifierItemTest, RegistersWithTheWatcherAndItsLabelFollowsTheText) {
    startWatcher();
    EXPECT_TRUE(StatusNotifierItem::hostAvailable(app));
    QImage icon(22, 22, QImage::Format_ARGB32);
    icon.fill(QColor(10, 20, 30));
    StatusNotifierItem item("kelvora", {icon}, app);
    ASSERT_TRUE(item.exported());
    ASSERT_TRUE(waitFor([&] { return watcher.registered().contains(item.serviceName()); }));

    item.setText("CPU —");
    EXPECT_EQ(itemProperty(item, "XAyatanaLabel").toString(), "CPU —");
    EXPECT_EQ(itemProperty(item, "Status").toString(), "Active");
    EXPECT_EQ(itemProperty(item, "ItemIsMenu").toBool(), false);

    // Connected after the first text was set and read back, so the count begins with the next
    // text.
    LabelRecorder recorder;
    ASSERT_TRUE(panel.connect(item.serviceName(), StatusNotifierItem::objectPath, "org.kde.StatusNotifierItem",
                              "XAyatanaNewLabel", &recorder, SLOT(newLabel(QString, QString))));
    item.setText("CPU 23% 52°");
    ASSERT_TRUE(waitFor([&] { return recorder.labels.size() == 1; }));
    // The guide is the text with its digits turned into 8: 23% and 24% both give 88%, so the guide
    // stays the same while the figures move.
    EXPECT_EQ(recorder.labels[0], (QStringList{"CPU 23% 52°", "CPU 88% 88°"}));
    EXPECT_EQ(itemProperty(item, "XAyatanaLabel").toString(), "CPU 23% 52°");
    item.setText("CPU 23% 52°");  // unchanged: no signal
    item.setText("CPU 24% 52°");  // its signal comes after any for the unchanged text
    // Waiting for at least two lets a surplus signal fail the checks below: one for the repeated
    // 23% would take index 1, where 24% is expected.
    ASSERT_TRUE(waitFor([&] { return recorder.labels.size() >= 2; }));
    EXPECT_EQ(recorder.labels.size(), 2);
    EXPECT_EQ(recorder.labels[1], (QStringList{"CPU 24% 52°", "CPU 88% 88°"}));
}

// A host reads the item again at each of its signals: a new text tells of the
// tooltip, which holds it, and not of the title, which does not.
TEST_F(StatusNotifierItemTest, ANewTextRetellsTheToolTipAndNotTheTitle) {
    startWatcher();
    StatusNotifierItem item("kelvora", {}, app);
    ASSERT_TRUE(item.exported());
    LabelRecorder recorder;
    for (const char* name : {"NewToolTip", "NewTitle"}) {
        // SLOT() yields a plain string, so the receiving slot can be chosen by name at run time.
        ASSERT_TRUE(panel.connect(item.serviceName(), StatusNotifierItem::objectPath, "org.kde.StatusNotifierItem",
                                  name, &recorder,
                                  qstrcmp(name, "NewTitle") == 0 ? SLOT(newTitle()) : SLOT(newToolTip())));
    }
    item.setText("CPU 23%");
    item.setText("CPU 24%");
    ASSERT_TRUE(waitFor([&] { return recorder.toolTips == 2; }));
    item.setToolTipShown(false);  // the title goes with the tooltip: its signal comes last
    ASSERT_TRUE(waitFor([&] { return recorder.toolTips == 3 && recorder.titles >= 1; }));
    // Signals of one sender keep their order, so exactly one title signal here means that neither
    // setText sent one before it.
    EXPECT_EQ(recorder.titles, 1);
}

TEST_F(StatusNotifierItemTest, ActivationFromThePanelReportsTheClickPosition) {
    startWatcher();
    StatusNotifierItem item("kelvora", {}, app);
    std::vector<QPoint> activated;
    QObject::connect(&item, &StatusNotifierItem::activated, [&](QPoint at) { activated.push_back(at); });
    QDBusMessage activate = QDBusMessage::createMethodCall(item.serviceName(), StatusNotifierItem::objectPath,
                                                           "org.kde.StatusNotifierItem", "Activate");
    // Both arguments go out as 32-bit integers, x before y, and come back as one QPoint.
    activate << 1200 << 14;
    // The call must not block: the item answers from this thread, and a blocking wait would hold
    // up the loop that has to deliver the call.
    panel.asyncCall(activate);
    ASSERT_TRUE(waitFor([&] { return activated.size() == 1; }));
    EXPECT_EQ(activated[0], QPoint(1200, 14));
}

TEST_F(StatusNotifierItemTest, OffersItsMenuToTheHostAndShowsItWhenTheHostAsks) {
    startWatcher();
    // Declared before the item, so it outlives the item that was given its address.
    QMenu menu;
    menu.addAction("終了");
    StatusNotifierItem item("kelvora", {}, app, &menu);
    ASSERT_TRUE(item.exported());
    const QString path = itemProperty(item, "Menu").value<QDBusObjectPath>().path();
    EXPECT_EQ(path, StatusNotifierItem::menuPath);
    QDBusMessage layout = QDBusMessage::createMethodCall(item.serviceName(), path, DBusMenu::interface, "GetLayout");
    // Asks for the layout from the root entry (0), to unlimited depth (-1), with an empty list of
    // names standing for all properties.
    layout << 0 << -1 << QStringList();
    QDBusPendingCall reply = panel.asyncCall(layout);
    ASSERT_TRUE(waitFor([&] { return reply.isFinished(); }));
    EXPECT_FALSE(reply.isError()) << reply.error().message().toStdString();

    // A host that does not read the menu asks the item to show it; a right click opens no popover.
    std::vector<QPoint> activated, menus;
    QObject::connect(&item, &StatusNotifierItem::activated, [&](QPoint at) { activated.push_back(at); });
    QObject::connect(&item, &StatusNotifierItem::menuRequested, [&](QPoint at) { menus.push_back(at); });
    QDBusMessage contextMenu = QDBusMessage::createMethodCall(item.serviceName(), StatusNotifierItem::objectPath,
                                                              "org.kde.StatusNotifierItem", "ContextMenu");
    contextMenu << 1200 << 14;
    panel.asyncCall(contextMenu);
    ASSERT_TRUE(waitFor([&] { return menus.size() == 1; }));
    EXPECT_EQ(menus[0], QPoint(1200, 14));
    EXPECT_TRUE(activated.empty());
}

// A host shows the item's title where its tooltip is empty (xfce4-panel does): both go.
TEST_F(StatusNotifierItemTest, AHiddenToolTipReachesTheHostWithoutToolTipOrTitle) {
    startWatcher();
    StatusNotifierItem item("kelvora", {}, app);
    item.setText("CPU 23%");
    // Joins the two texts a host could show, so one comparison covers both: "CPU 23%|" and the
    // title when shown, a bare "|" when both are empty.
    const auto shown = [&] {
        return (testing::toolTipTitle(itemProperty(item, "ToolTip")) + "|" + itemProperty(item, "Title").toString())
            .toStdString();
    };
    // The title is the application's name, not the id given to the constructor.
    const std::string title = QCoreApplication::applicationName().toStdString();
    EXPECT_EQ(shown(), "CPU 23%|" + title);
    item.setToolTipShown(false);
    EXPECT_EQ(shown(), "|");
    // No setText comes before this, so the item has to keep its text while the tooltip is hidden.
    item.setToolTipShown(true);
    EXPECT_EQ(shown(), "CPU 23%|" + title);
}

TEST_F(StatusNotifierItemTest, RegistersAgainWhenAWatcherAppearsLater) {
    EXPECT_FALSE(StatusNotifierItem::hostAvailable(app));
    StatusNotifierItem item("kelvora", {}, app);
    // Export does not depend on a watcher: the item is already on the bus and registers once the
    // watcher turns up.
    ASSERT_TRUE(item.exported());
    startWatcher();
    ASSERT_TRUE(waitFor([&] { return watcher.registered().contains(item.serviceName()); }));
}

TEST_F(StatusNotifierItemTest, NoHostWhenTheWatcherHasNone) {
    // Set before the start. A running watcher is not enough for hostAvailable; it must also report
    // that a host is registered.
    watcher.hostRegistered = false;
    startWatcher();
    EXPECT_FALSE(StatusNotifierItem::hostAvailable(app));
}

}  // namespace
}  // namespace kelvora

#include "status_notifier_item_test.moc"
