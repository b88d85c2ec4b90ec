/*
 * Exercises delayed callbacks that run on the thread that scheduled them, once that thread's event
 * loop turns. The main-thread tests therefore schedule work and then pump events until a flag set
 * by the callback shows up. The later tests count the process's open timerfds to see when a timer
 * is really released.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/linux/boottime_scheduler.h"

namespace kelvora::platform {
namespace {

using namespace std::chrono_literals;

// Pumps the main thread's event loop until done() or a bounded wait passes.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Asked once more after the loop, so work that ran in the last turn counts even if the time
    // limit has passed.
    return done();
}

TEST(BoottimeScheduler, RunsWorkOnTheCallingThreadAfterItsDelay) {
    BoottimeScheduler scheduler;
    QElapsedTimer clock;
    clock.start();
    // Stays at -1 until the callback runs, which is how the pump tells that it has.
    qint64 ranAfter = -1;
    std::thread::id ranOn;
    scheduler.schedule(120ms, 0ms, [&] {
        ranAfter = clock.elapsed();
        ranOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(pumpUntil([&] { return ranAfter >= 0; }));
    EXPECT_GE(ranAfter, 119);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(BoottimeScheduler, ToleranceNeverMakesWorkEarly) {
    BoottimeScheduler scheduler;
    QElapsedTimer clock;
    clock.start();
    qint64 ranAfter = -1;
    scheduler.schedule(100ms, 50ms, [&] { ranAfter = clock.elapsed(); });
    ASSERT_TRUE(pumpUntil([&] { return ranAfter >= 0; }));
    EXPECT_GE(ranAfter, 99);
    EXPECT_LT(ranAfter, 1000);
}

TEST(BoottimeScheduler, CancelledWorkNeverRuns) {
    BoottimeScheduler scheduler;
    bool ran = false;
    bool later = false;
    auto work = scheduler.schedule(30ms, 0ms, [&] { ran = true; });
    work.cancel();
    // Due after the cancelled work would have been, so once it has run the other has missed its
    // turn. Its handle is discarded, which does not cancel it.
    scheduler.schedule(80ms, 0ms, [&] { later = true; });
    ASSERT_TRUE(pumpUntil([&] { return later; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(work.isCancelled());
}

TEST(BoottimeScheduler, WorkScheduledOnAnotherThreadRunsThere) {
    BoottimeScheduler scheduler;
    QThread worker;
    QObject context;
    context.moveToThread(&worker);
    worker.start();
    std::atomic<bool> done{false};
    std::thread::id scheduledOn, ranOn;
    // Queued to an object living on the worker, so the lambda and its schedule() call execute in
    // the worker's event loop.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            scheduledOn = std::this_thread::get_id();
            scheduler.schedule(20ms, 0ms, [&] {
                ranOn = std::this_thread::get_id();
                // Set last: seeing the atomic flag guarantees that the main thread also sees both
                // thread ids written before it.
                done = true;
            });
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    worker.quit();
    worker.wait();
    EXPECT_EQ(ranOn, scheduledOn);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace kelvora::platform

namespace kelvora::platform {
namespace {

// Finds timers by the link targets in /proc/self/fd. A descriptor may close between listing and
// reading its link, so such errors are skipped. The count is process-wide, which is why the tests
// compare it with an earlier count.
int openTimerfds() {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (!linkError && target.string().find("timerfd") != std::string::npos) ++count;
    }
    return count;
}

TEST(BoottimeScheduler, CancellingOnTheOwningThreadFreesTheTimerAtOnce) {
    BoottimeScheduler scheduler;
    const int before = openTimerfds();
    std::vector<ScheduledWork> pending;
    for (int i = 0; i < 50; ++i) pending.push_back(scheduler.schedule(std::chrono::seconds(60), {}, [] {}));
    EXPECT_EQ(openTimerfds(), before + 50);
    // No events are pumped before the next count, so cancel() itself must close the timers, not a
    // deferred deletion.
    for (auto& work : pending) work.cancel();
    EXPECT_EQ(openTimerfds(), before);
    for (auto& work : pending) work.cancel();  // a second cancel is harmless
}

TEST(BoottimeScheduler, WorkThatCancelsItselfFinishesFirst) {
    BoottimeScheduler scheduler;
    ScheduledWork self;
    bool ran = false;
    // The callback runs only from the event loop, so self is already assigned when it is used.
    // Cancelling must not destroy the running closure, which still has to set ran.
    self = scheduler.schedule(std::chrono::milliseconds(10), {}, [&] {
        self.cancel();
        ran = true;
    });
    // Taken after scheduling, so it includes this timer and the final count is one lower.
    const int before = openTimerfds();
    ASSERT_TRUE(pumpUntil([&] { return ran; }));
    // The timer may be released in a later turn of the loop than the callback, hence a second,
    // shorter pump.
    pumpUntil([&] { return openTimerfds() < before; }, 500);
    EXPECT_EQ(openTimerfds(), before - 1);
}

}  // namespace
}  // namespace kelvora::platform
