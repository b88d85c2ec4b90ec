#include "platform/main_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace kelvora::platform {

namespace {

// Work waits in a std::mutex-guarded queue; an eventfd wakes the main loop.
// No Qt object is touched off the main thread.
struct Mailbox {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool wakePending = false;
    int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
};

Mailbox& mailbox() {
    static Mailbox* box = new Mailbox();  // outlives every thread that may still post
    return *box;
}

void drain() {
    Mailbox& box = mailbox();
    uint64_t count = 0;
    if (::read(box.wakeFd, &count, sizeof count) < 0 && errno != EAGAIN) return;
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(box.mutex);
        ready.swap(box.queue);
        box.wakePending = false;
    }
    for (auto& work : ready) work();
}

// Runs on the main thread as the application object is made.
void watchMailbox() {
    auto* notifier = new QSocketNotifier(mailbox().wakeFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { drain(); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchMailbox)

void postToMainThread(std::function<void()> work) {
    Mailbox& box = mailbox();
    bool wake = false;
    {
        std::lock_guard lock(box.mutex);
        box.queue.push_back(std::move(work));
        wake = !box.wakePending;
        box.wakePending = true;
    }
    if (wake) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(box.wakeFd, &one, sizeof one);
    }
}

}  // namespace kelvora::platform
