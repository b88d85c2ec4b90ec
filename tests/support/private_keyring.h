#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/private_bus.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace kelvora::testing {

// A desktop keyring of the test's own: gnome-keyring-daemon (its Secret
// Service only) on a private session bus, with a home folder of its own
// where it keeps its login keyring, made and unlocked with password.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const std::string& password = "keyring test password") {
        if (!bus_.running()) return;
        const std::filesystem::path runtime = home_.path() / "run";
        std::filesystem::create_directory(runtime);
        ::chmod(runtime.c_str(), 0700);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        environment.insert("HOME", QString::fromStdString(home_.path().string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString(dataHome().string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.path() / ".config").string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        environment.remove("DISPLAY");
        daemon_.setProcessEnvironment(environment);
        // Gone with the test, even when the test dies first.
        daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.setProgram("gnome-keyring-daemon");
        // --unlock reads the password from standard input and makes the login keyring with it.
        daemon_.setArguments({"--foreground", "--unlock", "--components=secrets"});
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) return;
        daemon_.write(password.data(), qint64(password.size()));
        daemon_.closeWriteChannel();
        QDBusConnection probe = bus_.connect("keyring-probe " + bus_.address());
        running_ = waitFor([&] {
            return daemon_.state() == QProcess::Running &&
                   probe.interface()->isServiceRegistered("org.freedesktop.secrets").value();
        });
    }
    ~PrivateKeyring() {
        resume();
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    // Why it is not running, for the test's failure message.
    bool running() const { return running_; }
    std::string failure() const {
        return "gnome-keyring-daemon did not come up: " + daemon_.readAllStandardError().toStdString();
    }

    std::string busAddress() const { return bus_.address().toStdString(); }
    const std::filesystem::path& home() const { return home_.path(); }
    std::filesystem::path dataHome() const { return home_.path() / ".local" / "share"; }
    std::filesystem::path loginKeyring() const { return dataHome() / "keyrings" / "login.keyring"; }

    // Locks the login keyring, as the desktop does on a locked screen; only
    // its password unlocks it again.
    bool lock() {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                           "org.freedesktop.Secret.Service", "Lock");
        call << QVariant::fromValue(
            QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/collection/login")});
        return bus_.connect("keyring-locker " + bus_.address()).call(call).type() == QDBusMessage::ReplyMessage;
    }

    // Deletes the login keyring, which leaves the keyring without a default collection.
    bool removeLoginKeyring() {
        const QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets/collection/login",
                                           "org.freedesktop.Secret.Collection", "Delete");
        return bus_.connect("keyring-remover " + bus_.address()).call(call).type() == QDBusMessage::ReplyMessage;
    }

    // Stops the daemon where it is, so that it answers nothing until resumed.
    void pause() {
        if (::kill(pid_t(daemon_.processId()), SIGSTOP) == 0) paused_ = true;
    }
    void resume() {
        if (paused_) ::kill(pid_t(daemon_.processId()), SIGCONT);
        paused_ = false;
    }

private:
    TempFolder home_;
    PrivateBus bus_;
    mutable QProcess daemon_;
    bool running_ = false;
    bool paused_ = false;
};

}  // namespace kelvora::testing
