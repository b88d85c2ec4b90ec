#pragma once

#include <chrono>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace kelvora::platform {

// The desktop's pretty host name, from systemd-hostnamed
// (org.freedesktop.hostname1) on the bus, kept at hand so that asking for it
// costs nothing. It is read once when made, waiting no longer than a short
// bound (an answer that comes later still counts), and again each time
// hostnamed says its properties changed.
class HostnameSource final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds standardFirstReadBound{500};

    explicit HostnameSource(QDBusConnection bus, std::chrono::milliseconds firstReadBound = standardFirstReadBound,
                            QObject* parent = nullptr);

    // The pretty host name, or the kernel's host name where it is empty or
    // unknown; ill-formed UTF-8 in the latter becomes U+FFFD.
    std::string computerName() const;

    static std::string hostName();

private slots:
    void onPropertiesChanged();

private:
    void readLater();
    void take(const QDBusMessage& reply);

    QDBusConnection bus_;
    QString prettyName_;
};

}  // namespace kelvora::platform
