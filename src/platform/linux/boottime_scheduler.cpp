#include "platform/linux/boottime_scheduler.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QSocketNotifier>
#include <QTimer>

namespace kelvora::platform {

namespace {

using namespace std::chrono;

// Tolerance lets wake-ups coalesce: the deadline is rounded up to a grid whose
// step is the tolerance (at most one second), so timers with similar deadlines
// share one wake-up.
nanoseconds coalescedDelay(nanoseconds delay, nanoseconds tolerance) {
    const nanoseconds step = std::min<nanoseconds>(tolerance, seconds(1));
    if (step <= nanoseconds(0)) return delay;
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const nanoseconds nowBoot = seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
    const nanoseconds deadline = nowBoot + delay;
    const nanoseconds rounded = ((deadline + step - nanoseconds(1)) / step) * step;
    return rounded - nowBoot;
}

// One armed timerfd; deletes itself after it fires.
class BoottimeTimer : public QObject {
public:
    BoottimeTimer(int fd, std::function<void()> work, std::shared_ptr<std::atomic<bool>> cancelled, QObject* parent)
        : QObject(parent),
          fd_(fd),
          work_(std::move(work)),
          cancelled_(std::move(cancelled)),
          notifier_(fd, QSocketNotifier::Read, this) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { fire(); });
    }
    ~BoottimeTimer() override { ::close(fd_); }

    // Frees the timer now, unless its work is running (it may cancel itself).
    void release() {
        if (!firing_) delete this;
    }

private:
    void fire() {
        uint64_t expirations = 0;
        if (::read(fd_, &expirations, sizeof expirations) < 0) return;  // spurious wake-up
        notifier_.setEnabled(false);
        firing_ = true;
        if (!cancelled_->load()) work_();
        deleteLater();
    }

    bool firing_ = false;
    int fd_;
    std::function<void()> work_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    QSocketNotifier notifier_;
};

}  // namespace

system_clock::time_point BoottimeScheduler::now() { return system_clock::now(); }

ScheduledWork BoottimeScheduler::schedule(Duration delay, Duration tolerance, std::function<void()> work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const nanoseconds wait = std::max(coalescedDelay(delay, tolerance), nanoseconds(1));
    const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(duration_cast<seconds>(wait).count());
    spec.it_value.tv_nsec = static_cast<long>((wait % seconds(1)).count());
    if (fd < 0 || timerfd_settime(fd, 0, &spec, nullptr) != 0) {
        if (fd >= 0) ::close(fd);
        // Without a timerfd, fall back to Qt's monotonic timer rather than drop the work.
        QTimer::singleShot(duration_cast<milliseconds>(wait), [work = std::move(work), cancelled] {
            if (!cancelled->load()) work();
        });
        return ScheduledWork(cancelled);
    }
    // Lives in the calling thread and frees itself once fired; a thread that ends
    // first takes it along with its event dispatcher, closing the timerfd.
    auto* timer = new BoottimeTimer(fd, std::move(work), cancelled, QAbstractEventDispatcher::instance());
    // Cancelled on its own thread, the timer goes at once with its timerfd; from
    // another thread only the flag is set, and it goes when it fires.
    return ScheduledWork(cancelled, [weak = QPointer<BoottimeTimer>(timer), owner = QThread::currentThread()] {
        if (QThread::currentThread() == owner && weak) weak->release();
    });
}

BoottimeScheduler& BoottimeScheduler::shared() {
    static BoottimeScheduler scheduler;
    return scheduler;
}

}  // namespace kelvora::platform
