#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>

namespace kelvora::testing {

// Runs the event loop until the condition holds or the time is up. It wakes as
// soon as an event comes in, and at least every millisecond for a condition
// that another thread changes without posting one.
template <typename Condition>
bool waitFor(Condition condition, int milliseconds = 5000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired()) {
        QTimer wake;
        wake.start(1);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return condition();
}

// Delivers every event waiting for this thread, then those they post in
// turn, round after round until a round delivers none: what was set going on
// this thread has happened, without waiting on the clock. Work that keeps
// posting more is cut off after a bounded number of rounds. Events still to
// come from other threads or processes need their own waitFor.
inline void settle() {
    struct Counter final : QObject {
        int delivered = 0;
        bool eventFilter(QObject*, QEvent*) override {
            ++delivered;
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    for (int round = 0; round < 1000; ++round) {
        counter.delivered = 0;
        QCoreApplication::processEvents();
        if (counter.delivered == 0) break;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

}  // namespace kelvora::testing
