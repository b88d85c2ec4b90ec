#include "platform/linux/desktop/boottime_scheduler.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <vector>

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "platform/linux/desktop/clock_reading.h"

namespace kelvora::platform {

namespace {

using namespace std::chrono;

// One timerfd: a wake-up at its deadline that runs every work joined to it.
// Once fired it stays as its thread's spare, so a loop that sleeps again
// after each wake-up arms the same timer rather than make one per sleep; a
// thread keeps at most one spare.
class BoottimeWakeup : public QObject {
public:
    BoottimeWakeup(int fd, nanoseconds deadline, QObject* parent)
        : QObject(parent), fd_(fd), deadline_(deadline), notifier_(fd, QSocketNotifier::Read, this) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { fire(); });
    }
    ~BoottimeWakeup() override { ::close(fd_); }

    nanoseconds deadline() const { return deadline_; }
    bool isArmed() const { return state_ == State::armed; }
    bool isSpare() const { return state_ == State::spare; }

    // A spare armed again for deadline; false (still spare) when the timer cannot be set.
    bool rearm(nanoseconds deadline) {
        if (!isSpare() || !setTimer(fd_, deadline)) return false;
        deadline_ = deadline;
        state_ = State::armed;
        notifier_.setEnabled(true);
        return true;
    }

    void join(std::function<void()> work, std::shared_ptr<std::atomic<bool>> cancelled) {
        works_.push_back({std::move(work), std::move(cancelled)});
    }

    // Drops a cancelled work and, once none is left, frees the wake-up with its
    // timerfd; not while its works run (one may cancel itself).
    void release(const std::atomic<bool>* cancelled) {
        if (!isArmed()) return;
        std::erase_if(works_, [cancelled](const Joined& joined) { return joined.cancelled.get() == cancelled; });
        if (works_.empty()) delete this;
    }

    static bool setTimer(int fd, nanoseconds deadline) {
        itimerspec spec{};
        spec.it_value = asTimespec(deadline);
        return timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
    }

private:
    enum class State { armed, firing, spare };
    struct Joined {
        std::function<void()> work;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    void fire();

    State state_ = State::armed;
    int fd_;
    nanoseconds deadline_;
    std::vector<Joined> works_;
    QSocketNotifier notifier_;
};

// The wake-ups of this thread live under its event dispatcher.
template <typename Accept>
BoottimeWakeup* wakeupOfThisThread(Accept accept) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return nullptr;
    BoottimeWakeup* found = nullptr;
    for (QObject* child : dispatcher->children()) {
        auto* wakeup = dynamic_cast<BoottimeWakeup*>(child);
        if (wakeup && accept(*wakeup, found)) found = wakeup;
    }
    return found;
}

BoottimeWakeup* spareWakeup() {
    return wakeupOfThisThread([](const BoottimeWakeup& wakeup, const BoottimeWakeup*) { return wakeup.isSpare(); });
}

void BoottimeWakeup::fire() {
    uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) < 0) return;  // spurious wake-up
    notifier_.setEnabled(false);
    state_ = State::firing;
    for (const Joined& joined : works_) {
        if (!joined.cancelled->load()) joined.work();
    }
    works_.clear();
    if (spareWakeup()) {
        deleteLater();
        return;
    }
    state_ = State::spare;
}

// Of the wake-ups still to come, the earliest inside [earliest, latest].
BoottimeWakeup* armedWakeupWithin(nanoseconds earliest, nanoseconds latest) {
    return wakeupOfThisThread([&](const BoottimeWakeup& wakeup, const BoottimeWakeup* found) {
        return wakeup.isArmed() && wakeup.deadline() >= earliest && wakeup.deadline() <= latest &&
               (!found || wakeup.deadline() < found->deadline());
    });
}

BoottimeWakeup* armedWakeupAt(nanoseconds deadline) {
    if (BoottimeWakeup* spare = spareWakeup(); spare && spare->rearm(deadline)) return spare;
    const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0 || !BoottimeWakeup::setTimer(fd, deadline)) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    // A thread that ends first takes it along with its event dispatcher, closing the timerfd.
    return new BoottimeWakeup(fd, deadline, QAbstractEventDispatcher::instance());
}

}  // namespace

system_clock::time_point BoottimeScheduler::now() { return system_clock::now(); }

MonotonicClock::time_point BoottimeScheduler::monotonicNow() {
    return MonotonicClock::time_point(clockReading(CLOCK_BOOTTIME));
}

ScheduledWork BoottimeScheduler::schedule(Duration delay, Duration tolerance, std::function<void()> work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Work runs at its deadline. Tolerance only lets it ride on a wake-up that
    // is armed already and falls inside it; a lone sleep is never made late.
    const nanoseconds deadline = clockReading(CLOCK_BOOTTIME) + std::max(delay, nanoseconds(0));
    BoottimeWakeup* wakeup = armedWakeupWithin(deadline, deadline + std::max(tolerance, nanoseconds(0)));
    if (!wakeup) wakeup = armedWakeupAt(deadline);
    if (!wakeup) {
        // Without a timerfd, fall back to Qt's monotonic timer rather than drop the work.
        QTimer::singleShot(duration_cast<milliseconds>(delay), [work = std::move(work), cancelled] {
            if (!cancelled->load()) work();
        });
        return ScheduledWork(cancelled);
    }
    wakeup->join(std::move(work), cancelled);
    // Cancelled on its own thread, the work is dropped at once, and the wake-up
    // with its timerfd once nothing rides on it; from another thread only the
    // flag is set, and the wake-up goes when it fires.
    return ScheduledWork(
        cancelled, [weak = QPointer<BoottimeWakeup>(wakeup), owner = QThread::currentThread(), key = cancelled.get()] {
            if (QThread::currentThread() == owner && weak) weak->release(key);
        });
}

Scheduler& systemScheduler() {
    static BoottimeScheduler scheduler;
    return scheduler;
}

}  // namespace kelvora::platform
