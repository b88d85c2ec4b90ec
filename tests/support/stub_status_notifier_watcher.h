#pragma once

#include <atomic>
#include <mutex>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>

namespace kelvora::testing {

// Stands in for a panel's status notifier watcher on a test's own bus:
// records the items that register and says whether a host is there. It
// answers on a thread of its own, as a panel would from its own process, so
// the code under test may wait for it in a blocking call.
class StubStatusNotifierWatcher : public QDBusVirtualObject {
public:
    static constexpr auto service = "org.kde.StatusNotifierWatcher";
    static constexpr auto path = "/StatusNotifierWatcher";
    static constexpr auto interface = "org.kde.StatusNotifierWatcher";

    explicit StubStatusNotifierWatcher(QDBusConnection bus) : bus_(std::move(bus)) {}
    ~StubStatusNotifierWatcher() override { stop(); }

    bool start() {
        moveToThread(&thread_);
        thread_.start();
        return bus_.registerVirtualObject(path, this) && bus_.registerService(service);
    }
    void stop() {
        bus_.unregisterService(service);
        bus_.unregisterObject(path);
        if (!thread_.isRunning()) return;
        // Back to the test's thread, where it is destroyed.
        QThread* home = QCoreApplication::instance()->thread();
        QMetaObject::invokeMethod(
            this, [this, home] { moveToThread(home); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    QStringList registered() {
        std::lock_guard lock(mutex_);
        return items_;
    }

    std::atomic<bool> hostRegistered = true;

    // A panel's host that starts after its watcher: registered, and the watcher says so.
    void registerHost() {
        hostRegistered = true;
        bus_.send(QDBusMessage::createSignal(path, interface, "StatusNotifierHostRegistered"));
    }

    QString introspect(const QString&) const override {
        return "<interface name=\"org.kde.StatusNotifierWatcher\">"
               "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/>"
               "</method><property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
               "<signal name=\"StatusNotifierHostRegistered\"/>"
               "</interface>";
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == "RegisterStatusNotifierItem" && !message.arguments().isEmpty()) {
            {
                std::lock_guard lock(mutex_);
                items_ << message.arguments().front().toString();
            }
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == "org.freedesktop.DBus.Properties" && message.member() == "Get") {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(bool(hostRegistered)))));
            return true;
        }
        return false;
    }

private:
    QDBusConnection bus_;
    QThread thread_;
    std::mutex mutex_;
    QStringList items_;
};

}  // namespace kelvora::testing
