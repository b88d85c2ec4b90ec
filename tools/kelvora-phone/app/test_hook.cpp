/*
 * Serves a line protocol on a local socket: each command line is carried out on the window or
 * answered from the account, the list and the screen, and one line of JSON goes back. A new
 * connection hooks up its socket, arriving data is cut into lines, and each line goes through one
 * dispatcher. That dispatcher also gets the socket, because one command takes its text from the
 * line after it. It all runs in signal handlers, so a command holds up its thread's event loop
 * until it is answered.
 */
#include "tools/kelvora-phone/app/test_hook.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>

#include "tools/kelvora-phone/app/computer_list.h"
#include "tools/kelvora-phone/app/computer_screen.h"
#include "tools/kelvora-phone/app/phone_account.h"

namespace kelvora {

namespace {

// Searches depth first, the item itself before its children, and takes the first match. isVisible
// also counts the ancestors, so an item of the same name on a hidden page is passed over.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// The compact form holds no line break, so the newline that the caller appends is the one that
// ends the answer.
QByteArray result(bool ok, const QString& what = {}) {
    return QJsonDocument(QJsonObject{{"ok", ok}, {"what", what}}).toJson(QJsonDocument::Compact);
}

}  // namespace

TestHook::TestHook(const QString& socketName, QQuickWindow& window, PhoneAccount& account, ComputerList& computers,
                   ComputerScreen& screen, QObject* parent)
    : QObject(parent), window_(window), account_(account), computers_(computers), screen_(screen) {
    // Has to be set before listen, which creates the socket with these rights: only the user
    // running the app can connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(socketName);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A read may bring half a line or several. Whole lines are answered in order, and
                // an unfinished one stays buffered until the rest arrives.
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().trimmed();
                    socket->write(answer(line, *socket) + "\n");
                }
            });
            // The sockets belong to the server, so without this each closed one would stay until
            // the server itself goes.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

// Splits at single spaces and, for all verbs but "state", also checks the number of words. A name
// or path with a space in it therefore makes one word too many and ends as an unknown command, as
// an empty line does.
QByteArray TestHook::answer(const QByteArray& command, QLocalSocket& socket) {
    const QList<QByteArray> words = command.split(' ');
    const QByteArray verb = words.value(0);
    if (verb == "state") return state();
    if (verb == "tap" && words.size() == 2) {
        QQuickItem* item = findItem(window_.contentItem(), QString::fromUtf8(words[1]));
        if (!item) return result(false, "no such item");
        // The centre is worked out in the item's own coordinates and mapped to the scene, so the
        // position of its parents is counted in: an item 100 by 40 is clicked at (50, 20) from its
        // corner.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // sendEvent delivers at once, so the click has been handled when the answer is written.
        // The release names no held button, since the state an event carries is the one after it.
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, centre, window_.mapToGlobal(centre), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QGuiApplication::sendEvent(&window_, &event);
        }
        return result(true);
    }
    if (verb == "type" && words.size() == 2) {
        QQuickItem* item = findItem(window_.contentItem(), QString::fromUtf8(words[1]));
        if (!item) return result(false, "no such item");
        socket.waitForReadyRead(5000);
        // Only the last byte, the newline, comes off. Spaces at either end reach the field, unlike
        // those of a command line, which is trimmed.
        const QByteArray text = socket.readLine().chopped(1);
        item->setProperty("text", QString::fromUtf8(text));
        return result(true);
    }
    if (verb == "geometry" && words.size() == 2) {
        QQuickItem* item = findItem(window_.contentItem(), QString::fromUtf8(words[1]));
        if (!item) return result(false, "no such item");
        return QJsonDocument(QJsonObject{{"ok", true}, {"width", item->width()}, {"height", item->height()}})
            .toJson(QJsonDocument::Compact);
    }
    if (verb == "grab" && words.size() == 2) {
        // The answer is that of save, so a path that cannot be written gives ok as false.
        return result(window_.grabWindow().save(QString::fromUtf8(words[1]), "PNG"));
    }
    if (verb == "size" && words.size() == 3) {
        window_.resize(words[1].toInt(), words[2].toInt());
        return result(true);
    }
    if (verb == "dark" && words.size() == 2) {
        // Only "1" fills in the dark colours; with any other word a palette with no colours of its
        // own is set.
        QPalette palette;
        if (words[1] == "1") {
            palette.setColor(QPalette::Window, QColor(30, 30, 30));
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::Base, QColor(20, 20, 20));
            palette.setColor(QPalette::Text, Qt::white);
            palette.setColor(QPalette::Button, QColor(45, 45, 45));
            palette.setColor(QPalette::ButtonText, Qt::white);
        }
        QGuiApplication::setPalette(palette);
        return result(true);
    }
    return result(false, "unknown command");
}

// Reads the list through its model roles and the screen through its getters, and takes from the
// account just two flags and the message. Neither the login nor the server goes into the answer.
// The history is given as its length, and a missing date as an empty string.
QByteArray TestHook::state() const {
    QJsonArray computers;
    for (int row = 0; row < computers_.rowCount(); ++row) {
        const QModelIndex index = computers_.index(row);
        computers.push_back(QJsonObject{{"macID", computers_.data(index, ComputerList::macIDRole).toString()},
                                        {"name", computers_.data(index, ComputerList::nameRole).toString()},
                                        {"model", computers_.data(index, ComputerList::modelRole).toString()},
                                        {"updated", computers_.data(index, ComputerList::updatedRole).toString()}});
    }
    QJsonArray gauges;
    for (const QVariant& gauge : screen_.gauges()) gauges.push_back(gauge.toMap().value("text").toString());
    const auto date = screen_.figuresDate();
    const QJsonObject screen{{"shown", screen_.shown()},
                             {"source", screen_.source()},
                             {"age", screen_.age()},
                             {"menuBar", screen_.menuBar()},
                             {"gauges", gauges},
                             {"history", int(screen_.history().size())},
                             {"alerts", QJsonArray::fromStringList(screen_.alerts())},
                             {"date", date ? QString::fromStdString(formatIso8601(*date)) : QString()},
                             {"payloads", qint64(screen_.shownPayloads())}};
    return QJsonDocument(QJsonObject{{"signedIn", account_.signedIn()},
                                     {"busy", account_.busy()},
                                     {"message", account_.message()},
                                     {"listMessage", computers_.message()},
                                     {"computers", computers},
                                     {"screen", screen}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace kelvora
