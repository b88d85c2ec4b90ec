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

// One armed timerfd: a wake-up at its deadline that runs every work joined to
// it, then deletes itself.
class BoottimeWakeup : public QObject {
public:
    BoottimeWakeup(int fd, nanoseconds deadline, QObject* parent)
        : QObject(parent), fd_(fd), deadline_(deadline), notifier_(fd, QSocketNotifier::Read, this) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { fire(); });
    }
    ~BoottimeWakeup() override { ::close(fd_); }

    nanoseconds deadline() const { return deadline_; }
    bool hasFired() const { return firing_; }

    void join(std::function<void()> work, std::shared_ptr<std::atomic<bool>> cancelled) {
        works_.push_back({std::move(work), std::move(cancelled)});
    }

    // Drops a cancelled work and, once none is left, frees the wake-up with its
    // timerfd; not while its works run (one may cancel itself).
    void release(const std::atomic<bool>* cancelled) {
        if (firing_) return;
        std::erase_if(works_, [cancelled](const Joined& joined) { return joined.cancelled.get() == cancelled; });
        if (works_.empty()) delete this;
    }

private:
    struct Joined {
        std::function<void()> work;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    void fire() {
        uint64_t expirations = 0;
        if (::read(fd_, &expirations, sizeof expirations) < 0) return;  // spurious wake-up
        notifier_.setEnabled(false);
        firing_ = true;
        for (const Joined& joined : works_) {
            if (!joined.cancelled->load()) joined.work();
        }
        deleteLater();
    }

    bool firing_ = false;
    int fd_;
    nanoseconds deadline_;
    std::vector<Joined> works_;
    QSocketNotifier notifier_;
};

// The wake-ups of this thread live under its event dispatcher. Of those still
// to come, the earliest inside [earliest, latest].
BoottimeWakeup* armedWakeupWithin(nanoseconds earliest, nanoseconds latest) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return nullptr;
    BoottimeWakeup* found = nullptr;
    for (QObject* child : dispatcher->children()) {
        auto* wakeup = dynamic_cast<BoottimeWakeup*>(child);
        if (!wakeup || wakeup->hasFired() || wakeup->deadline() < earliest || wakeup->deadline() > latest) continue;
        if (!found || wakeup->deadline() < found->deadline()) found = wakeup;
    }
    return found;
}

BoottimeWakeup* armedWakeupAt(nanoseconds deadline) {
    const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec spec{};
    spec.it_value = asTimespec(deadline);
    if (fd < 0 || timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr) != 0) {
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
