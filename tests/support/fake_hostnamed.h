#pragma once

#include <mutex>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include "support/private_bus.h"

namespace kelvora::testing {

// A peer on a private bus that holds hostnamed's name and serves its
// PrettyHostname. It answers on a thread of its own, so a caller on the main
// thread may block on it. Held, it keeps its answers until released.
class FakeHostnamed {
public:
    explicit FakeHostnamed(PrivateBus& bus, QString prettyName = {})
        : connection_(bus.connect("hostnamed")), object_(*this), prettyName_(std::move(prettyName)) {
        object_.moveToThread(&thread_);
        thread_.start();
        connection_.registerVirtualObject(path, &object_);
        connection_.registerService("org.freedesktop.hostname1");
    }
    ~FakeHostnamed() {
        connection_.unregisterService("org.freedesktop.hostname1");
        connection_.unregisterObject(path);
        thread_.quit();
        thread_.wait();
    }

    // The name changes, and hostnamed says so as it does.
    void rename(const QString& prettyName) {
        {
            const std::lock_guard lock(mutex_);
            prettyName_ = prettyName;
        }
        QDBusMessage changed = QDBusMessage::createSignal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        changed << QString("org.freedesktop.hostname1") << QVariantMap{{"PrettyHostname", prettyName}} << QStringList();
        connection_.send(changed);
    }

    void hold() {
        const std::lock_guard lock(mutex_);
        holding_ = true;
    }
    // Answers every call held so far, and those to come at once.
    void release() {
        const std::lock_guard lock(mutex_);
        holding_ = false;
        for (const QDBusMessage& call : held_) answer(call);
        held_.clear();
    }
    int heldCalls() const {
        const std::lock_guard lock(mutex_);
        return int(held_.size());
    }

private:
    static constexpr const char* path = "/org/freedesktop/hostname1";

    class Object final : public QDBusVirtualObject {
    public:
        explicit Object(FakeHostnamed& owner) : owner_(owner) {}
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
            if (message.member() != "Get") return false;
            const std::lock_guard lock(owner_.mutex_);
            if (owner_.holding_)
                owner_.held_.push_back(message);
            else
                owner_.answer(message);
            return true;
        }

    private:
        FakeHostnamed& owner_;
    };

    // With the mutex held.
    void answer(const QDBusMessage& call) {
        connection_.send(call.createReply(QVariant::fromValue(QDBusVariant(prettyName_))));
    }

    QDBusConnection connection_;
    QThread thread_;
    Object object_;
    mutable std::mutex mutex_;
    QString prettyName_;
    bool holding_ = false;
    std::vector<QDBusMessage> held_;
};

}  // namespace kelvora::testing
