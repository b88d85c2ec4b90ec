#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QQuickWindow;

namespace kelvora {

class ComputerList;
class ComputerScreen;
class PhoneAccount;

// What an end-to-end test drives the app with, when KELVORA_PHONE_TEST_HOOK
// names a local socket: one command a line, one JSON line back.
//   state               the pages' figures (never a secret)
//   tap NAME            a click at the centre of the item of that objectName
//   type NAME           the next line goes into the text field NAME
//   geometry NAME       the item's width and height
//   grab PATH           the window as a PNG file
//   size W H            resizes the window
//   dark 0|1            the desktop's palette, light or dark
class TestHook : public QObject {
    Q_OBJECT

public:
    TestHook(const QString& socketName, QQuickWindow& window, PhoneAccount& account, ComputerList& computers,
             ComputerScreen& screen, QObject* parent = nullptr);

private:
    QByteArray answer(const QByteArray& command, class QLocalSocket& socket);
    QByteArray state() const;

    QLocalServer server_;
    QQuickWindow& window_;
    PhoneAccount& account_;
    ComputerList& computers_;
    ComputerScreen& screen_;
};

}  // namespace kelvora
