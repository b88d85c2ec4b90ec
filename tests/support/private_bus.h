#pragma once

#include <signal.h>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kelvora::testing {

// A dbus-daemon of the test's own, so nothing reaches the desktop's session
// bus. It starts no services of the system's when a name is called (as the
// session bus would start the desktop's keyring): only what the test runs is there.
// Names given as activatable are listed as startable on demand; starting one fails.
class PrivateBus {
public:
    explicit PrivateBus(const QStringList& activatable = {}) {
        const QString services = folder_.filePath("services");
        QDir().mkpath(services);
        for (const QString& name : activatable) {
            QFile service(services + "/" + name + ".service");
            if (!service.open(QIODevice::WriteOnly)) return;
            service.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/bin/false\n").arg(name).toUtf8());
        }
        const QString config = folder_.filePath("bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                                  "<servicedir>%2</servicedir>\n"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(folder_.path(), services)
                       .toUtf8());
        file.close();
        daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.setProgram("dbus-daemon");
        daemon_.setArguments({"--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) return;
        while (address_.isEmpty() && daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(2000);
    }

    bool running() const { return !address_.isEmpty(); }
    // Its D-Bus address, for a client or a process of the test's.
    const QString& address() const { return address_; }

    // A new client connection; each name is a separate peer on the bus.
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QTemporaryDir folder_;  // its configuration and socket
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace kelvora::testing
