#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/linux/desktop/boottime_scheduler.h"

namespace kelvora::platform {
namespace {

using namespace std::chrono_literals;

// Pumps the main thread's event loop until done() or a bounded wait passes.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

TEST(BoottimeScheduler, RunsWorkOnTheCallingThreadAfterItsDelay) {
    BoottimeScheduler scheduler;
    QElapsedTimer clock;
    clock.start();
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

// A sampling loop's rhythm: each sleep is asked for from the end of the last
// one, with a fifth of the delay as tolerance. Tolerance lets wake-ups merge; on
// its own a sleep must end on time, or every period would stretch.
TEST(BoottimeScheduler, ChainedSleepsWithToleranceEndOnTime) {
    constexpr auto delay = 300ms;
    constexpr int rounds = 12;
    BoottimeScheduler scheduler;
    QEventLoop loop;
    std::vector<std::chrono::steady_clock::duration> lateness;
    std::function<void()> sleep = [&] {
        const auto due = std::chrono::steady_clock::now() + delay;
        scheduler.schedule(delay, delay / 5, [&, due] {
            lateness.push_back(std::chrono::steady_clock::now() - due);
            if (lateness.size() < rounds)
                sleep();
            else
                loop.quit();
        });
    };
    sleep();
    QTimer::singleShot(rounds * 2 * delay, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(lateness.size(), rounds);
    const auto mean = std::accumulate(lateness.begin(), lateness.end(), std::chrono::steady_clock::duration{}) / rounds;
    EXPECT_GE(mean, 0ms);
    EXPECT_LT(mean, delay / 20 + 10ms) << "mean lateness " << std::chrono::duration<double, std::milli>(mean).count()
                                       << " ms";
}

TEST(BoottimeScheduler, CancelledWorkNeverRuns) {
    BoottimeScheduler scheduler;
    bool ran = false;
    bool later = false;
    auto work = scheduler.schedule(30ms, 0ms, [&] { ran = true; });
    work.cancel();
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
    QMetaObject::invokeMethod(
        &context,
        [&] {
            scheduledOn = std::this_thread::get_id();
            scheduler.schedule(20ms, 0ms, [&] {
                ranOn = std::this_thread::get_id();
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

struct Timerfds {
    int open = 0;
    int armed = 0;              // still to expire
    std::vector<int> armedFds;  // their descriptors, in ascending order
};

// The process's timerfds. A fired wake-up's timer stays open, disarmed, as its
// thread's spare; the counts below are of the armed ones.
Timerfds timerfds() {
    Timerfds counts;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (linkError || target.string().find("timerfd") == std::string::npos) continue;
        ++counts.open;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string line;
        while (std::getline(info, line))
            if (line.starts_with("it_value:") && line != "it_value: (0, 0)")
                counts.armedFds.push_back(std::stoi(entry.path().filename().string()));
    }
    std::sort(counts.armedFds.begin(), counts.armedFds.end());
    counts.armed = static_cast<int>(counts.armedFds.size());
    return counts;
}

int openTimerfds() { return timerfds().armed; }

TEST(BoottimeScheduler, CancellingOnTheOwningThreadFreesTheTimerAtOnce) {
    BoottimeScheduler scheduler;
    const int before = openTimerfds();
    std::vector<ScheduledWork> pending;
    for (int i = 0; i < 50; ++i) pending.push_back(scheduler.schedule(std::chrono::seconds(60), {}, [] {}));
    EXPECT_EQ(openTimerfds(), before + 50);
    for (auto& work : pending) work.cancel();
    EXPECT_EQ(openTimerfds(), before);
    EXPECT_LE(timerfds().open, timerfds().armed + 1);  // freed, but for at most one spare
    for (auto& work : pending) work.cancel();          // a second cancel is harmless
}

TEST(BoottimeScheduler, SleepsShareAnArmedWakeUpOnlyInsideTheirTolerance) {
    BoottimeScheduler scheduler;
    QElapsedTimer clock;
    clock.start();
    const int before = openTimerfds();
    qint64 ranA = -1, ranB = -1, ranC = -1;
    scheduler.schedule(250ms, 0ms, [&] { ranA = clock.elapsed(); });
    scheduler.schedule(200ms, 100ms, [&] { ranB = clock.elapsed(); });  // rides on A's wake-up
    EXPECT_EQ(openTimerfds(), before + 1);
    scheduler.schedule(100ms, 50ms, [&] { ranC = clock.elapsed(); });  // A's is beyond its tolerance
    EXPECT_EQ(openTimerfds(), before + 2);
    ASSERT_TRUE(pumpUntil([&] { return ranA >= 0 && ranB >= 0 && ranC >= 0; }));
    EXPECT_GE(ranA, 249);
    EXPECT_GE(ranB, 249);
    EXPECT_GE(ranC, 99);
}

TEST(BoottimeScheduler, ASharedWakeUpOutlivesACancelledSharer) {
    BoottimeScheduler scheduler;
    const int before = openTimerfds();
    bool ranA = false, ranB = false;
    auto a = scheduler.schedule(150ms, 0ms, [&] { ranA = true; });
    scheduler.schedule(100ms, 100ms, [&] { ranB = true; });
    a.cancel();
    EXPECT_EQ(openTimerfds(), before + 1);
    ASSERT_TRUE(pumpUntil([&] { return ranB; }));
    EXPECT_FALSE(ranA);

    auto c = scheduler.schedule(std::chrono::seconds(60), 0ms, [] {});
    auto d = scheduler.schedule(std::chrono::milliseconds(59'500), std::chrono::seconds(1), [] {});
    c.cancel();
    EXPECT_EQ(openTimerfds(), before + 1);
    d.cancel();
    EXPECT_EQ(openTimerfds(), before);
}

TEST(BoottimeScheduler, WorkThatCancelsItselfFinishesFirst) {
    BoottimeScheduler scheduler;
    ScheduledWork self;
    bool ran = false;
    self = scheduler.schedule(std::chrono::milliseconds(10), {}, [&] {
        self.cancel();
        ran = true;
    });
    const int before = openTimerfds();
    ASSERT_TRUE(pumpUntil([&] { return ran; }));
    pumpUntil([&] { return openTimerfds() < before; }, 500);
    EXPECT_EQ(openTimerfds(), before - 1);
}

// A sampling loop sleeps again some time after each wake-up, not from inside
// it. Each sleep arms the timer the last one fired, so no timer is made per tick.
TEST(BoottimeScheduler, ALoopOfSleepsKeepsArmingOneTimer) {
    BoottimeScheduler scheduler;
    std::vector<int> armedOn;  // the timerfd each sleep was armed on
    std::vector<int> heldFds;  // keep a freed descriptor's number from being handed out again
    for (int round = 0; round < 5; ++round) {
        bool ran = false;
        const Timerfds before = timerfds();
        scheduler.schedule(5ms, 0ms, [&] { ran = true; });
        std::vector<int> added;
        const auto armed = timerfds().armedFds;
        std::set_difference(armed.begin(), armed.end(), before.armedFds.begin(), before.armedFds.end(),
                            std::back_inserter(added));
        ASSERT_EQ(added.size(), 1u) << "round " << round;
        armedOn.push_back(added.front());
        ASSERT_TRUE(pumpUntil([&] { return ran; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // what was left to delete goes
        heldFds.push_back(::dup(0));
        EXPECT_LE(timerfds().open, before.open + 1) << "round " << round;
    }
    for (const int fd : heldFds) ::close(fd);
    for (size_t round = 1; round < armedOn.size(); ++round)
        EXPECT_EQ(armedOn[round], armedOn[0]) << "round " << round << " armed a new timer";
}

}  // namespace
}  // namespace kelvora::platform
