#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kelvora::testing {

// Runs the event loop until the condition holds or the time is up.
template <typename Condition>
bool waitFor(Condition condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return condition();
}

// Lets queued work run for a short while; at least once, however late this
// thread gets the processor back on a loaded machine.
inline void settle(int milliseconds = 50) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    waitFor([] { return false; }, milliseconds);
}

}  // namespace kelvora::testing
