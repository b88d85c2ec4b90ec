#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include "platform/desktop_notifier.h"
#include "platform/logger.h"

namespace kelvora::platform {

// Notices through org.freedesktop.Notifications on a bus: app name
// "kelvora" and the application's icon, each tag replacing its own last
// notice, urgency critical where asked, and a default action that opens.
// The body is escaped for a service that reads it as markup ("26% < 40%").
class BusDesktopNotifier final : public QObject, public DesktopNotifier {
    Q_OBJECT

public:
    static constexpr const char* appName = "kelvora";

    BusDesktopNotifier(QDBusConnection bus, std::shared_ptr<Logger> log, QObject* parent = nullptr);

    void show(const DesktopNotification& notification) override;
    void onOpened(std::function<void()> opened) override { opened_ = std::move(opened); }

private slots:
    void onActionInvoked(const QDBusMessage& signal);

private:
    // markup: the service reads the body as markup, so its text is escaped.
    void notify(const DesktopNotification& notification, bool markup);
    void shown(const std::string& tag, const QDBusMessage& reply, const std::string& summary);

    QDBusConnection bus_;
    std::shared_ptr<Logger> log_;
    std::function<void()> opened_;
    std::map<std::string, uint32_t> lastIDs_;  // by tag: what the next notice of that tag replaces
};

}  // namespace kelvora::platform
