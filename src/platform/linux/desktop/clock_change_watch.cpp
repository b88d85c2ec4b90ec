#include "platform/linux/desktop/clock_change_watch.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/linux/desktop/clock_reading.h"

namespace kelvora::platform {

namespace {

using namespace std::chrono;

// Far enough that the timer itself never wakes the process in practice; it
// is only there to be cancelled.
constexpr hours armedAhead{24 * 365};

}  // namespace

ClockChangeWatch::ClockChangeWatch(QObject* parent) : QObject(parent) {
    fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0 || !arm()) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ClockChangeWatch::onReadable);
}

ClockChangeWatch::~ClockChangeWatch() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

bool ClockChangeWatch::arm() {
    itimerspec spec{};
    spec.it_value = asTimespec(clockReading(CLOCK_REALTIME) + armedAhead);
    return timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void ClockChangeWatch::onReadable() {
    uint64_t expirations = 0;
    const bool cancelled = ::read(fd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    // Armed again after a cancel as after the far deadline, so it keeps watching.
    if (!arm()) notifier_->setEnabled(false);
    if (cancelled) emit changed();
}

}  // namespace kelvora::platform
