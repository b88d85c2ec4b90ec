/*
 * Tests the panel item over a private message bus, with one connection acting as the app and
 * another as the panel. A stub watcher on its own thread records registrations, while the item and
 * the test share the main thread and wait by processing events. The label, the activation and the
 * registration are each followed from one side of the bus to the other.
 */
#include "ui/status_notifier_item.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

#include "private_bus.h"
#include "wait_for.h"

namespace kelvora {
namespace {

// Stands in for the panel's watcher: records the items that register.
// It answers on a thread of its own, as a panel would from its own process,
// so the item's blocking look-ups get their answers.
class StubWatcher : public QObject {
    Q_OBJECT

public:
    // Returns a copy made under the lock, because the watcher's thread may be adding an item while
    // the test reads.
    QStringList registered() {
        QMutexLocker lock(&mutex);
        return items;
    }

    // Guards items; hostRegistered is atomic and needs no lock.
    QMutex mutex;
    QStringList items;
    std::atomic<bool> hostRegistered = true;
};

class StubWatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)

public:
    // The watcher becomes the adaptor's parent, so the adaptor moves to the thread and is deleted
    // together with it, and the pointer stays valid.
    explicit StubWatcherAdaptor(StubWatcher* watcher) : QDBusAbstractAdaptor(watcher), watcher_(watcher) {}
    bool hostRegistered() const { return watcher_->hostRegistered; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        QMutexLocker lock(&watcher_->mutex);
        watcher_->items << service;
    }

private:
    StubWatcher* watcher_;
};

// Collects the label signals the item sends over the bus.
class LabelRecorder : public QObject {
    Q_OBJECT

public:
    QList<QStringList> labels;

public slots:
    void newLabel(const QString& label, const QString& guide) { labels.append({label, guide}); }
};

using testing::waitFor;

class StatusNotifierItemTest : public ::testing::Test {
protected:
    // Two separate connections make the calls really cross the bus, as between two processes.
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        panel = bus.connect("panel");
        app = bus.connect("app");
        ASSERT_TRUE(panel.isConnected());
        ASSERT_TRUE(app.isConnected());
    }

    void TearDown() override {
        // The name and the object are withdrawn first, so no new call reaches the watcher while it
        // is being deleted.
        panel.unregisterService(StatusNotifierItem::watcherService);
        panel.unregisterObject("/StatusNotifierWatcher");
        watcher->deleteLater();  // on its own thread, as it ends
        thread.quit();
        // The thread has to be finished before the fixture destroys its QThread object.
        thread.wait();
    }

    void startWatcher() {
        // Created before the move, so that it changes thread along with its parent.
        new StubWatcherAdaptor(watcher);
        watcher->moveToThread(&thread);
        thread.start();
        // The object is exported before the name is claimed: an item reacts to the name appearing,
        // and its call must find the object there.
        ASSERT_TRUE(panel.registerObject("/StatusNotifierWatcher", watcher, QDBusConnection::ExportAdaptors));
        ASSERT_TRUE(panel.registerService(StatusNotifierItem::watcherService));
    }

    // The item answers on this thread, so its properties are read without blocking.
    QVariant itemProperty(const StatusNotifierItem& item, const char* name) {
        QDBusMessage get = QDBusMessage::createMethodCall(item.serviceName(), StatusNotifierItem::objectPath,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << "org.kde.StatusNotifierItem" << name;
        QDBusPendingReply<QDBusVariant> reply = panel.asyncCall(get);
        waitFor([&] { return reply.isFinished(); });
        // An error or a missing reply yields an invalid QVariant, which reads as an empty string.
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    testing::PrivateBus bus;
    // QDBusConnection has no default constructor; SetUp replaces both with real connections.
    QDBusConnection panel{QString()};
    QDBusConnection app{QString()};
    QThread thread;
    // Has no parent, since an object with one cannot be moved to another thread. TearDown deletes
    // it.
    StubWatcher* watcher = new StubWatcher;
};

TEST_F(StatusNotifierItemTest, RegistersWithTheWatcherAndItsLabelFollowsTheText) {
    startWatcher();
    EXPECT_TRUE(StatusNotifierItem::hostAvailable(app));
    QImage icon(22, 22, QImage::Format_ARGB32);
    icon.fill(QColor(10, 20, 30));
    StatusNotifierItem item("kelvora", icon, app);
    ASSERT_TRUE(item.exported());
    ASSERT_TRUE(waitFor([&] { return watcher->registered().contains(item.serviceName()); }));

    item.setText("CPU —");
    EXPECT_EQ(itemProperty(item, "XAyatanaLabel").toString(), "CPU —");
    EXPECT_EQ(itemProperty(item, "Status").toString(), "Active");
    EXPECT_EQ(itemProperty(item, "ItemIsMenu").toBool(), false);

    LabelRecorder recorder;
    // Subscribed only after the first setText, so the recorder starts with the next change.
    ASSERT_TRUE(panel.connect(item.serviceName(), StatusNotifierItem::objectPath, "org.kde.StatusNotifierItem",
                              "XAyatanaNewLabel", &recorder, SLOT(newLabel(QString, QString))));
    item.setText("CPU 23% 52°");
    ASSERT_TRUE(waitFor([&] { return recorder.labels.size() == 1; }));
    // The second string is the guide, in which every digit becomes an 8: 23% 52° gives 88% 88°.
    EXPECT_EQ(recorder.labels[0], (QStringList{"CPU 23% 52°", "CPU 88% 88°"}));
    EXPECT_EQ(itemProperty(item, "XAyatanaLabel").toString(), "CPU 23% 52°");
    item.setText("CPU 23% 52°");  // unchanged: no signal
    // Allows time for an unwanted signal to arrive; without the wait its absence would prove
    // nothing.
    testing::settle();
    EXPECT_EQ(recorder.labels.size(), 1);
}

TEST_F(StatusNotifierItemTest, ActivationFromThePanelReportsTheClickPosition) {
    startWatcher();
    StatusNotifierItem item("kelvora", QImage(), app);
    std::vector<QPoint> activated;
    QObject::connect(&item, &StatusNotifierItem::activated, [&](QPoint at) { activated.push_back(at); });
    QDBusMessage activate = QDBusMessage::createMethodCall(item.serviceName(), StatusNotifierItem::objectPath,
                                                           "org.kde.StatusNotifierItem", "Activate");
    // The two integers are x and y, and they arrive as one QPoint.
    activate << 1200 << 14;
    panel.asyncCall(activate);
    ASSERT_TRUE(waitFor([&] { return activated.size() == 1; }));
    EXPECT_EQ(activated[0], QPoint(1200, 14));
}

// The item exists before any watcher does, so its registration can only come from noticing the new
// name on the bus.
TEST_F(StatusNotifierItemTest, RegistersAgainWhenAWatcherAppearsLater) {
    EXPECT_FALSE(StatusNotifierItem::hostAvailable(app));
    StatusNotifierItem item("kelvora", QImage(), app);
    ASSERT_TRUE(item.exported());
    startWatcher();
    ASSERT_TRUE(waitFor([&] { return watcher->registered().contains(item.serviceName()); }));
}

TEST_F(StatusNotifierItemTest, NoHostWhenTheWatcherHasNone) {
    // Set before the watcher starts, so the name is present while the property says false: a
    // watcher alone does not count as a host.
    watcher->hostRegistered = false;
    startWatcher();
    EXPECT_FALSE(StatusNotifierItem::hostAvailable(app));
}

}  // namespace
}  // namespace kelvora

#include "status_notifier_item_test.moc"
