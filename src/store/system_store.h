#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "core/collector.h"
#include "model/mac_snapshot.h"
#include "model/sample_parts.h"
#include "platform/scheduler.h"
#include "store/alert_monitor.h"
#include "store/history_point.h"
#include "store/history_recorder.h"
#include "store/link_feed.h"
#include "store/menu_bar_text.h"
#include "store/ring_buffer.h"

namespace kelvora {

class AppSettings;

// The application's state: owns the settings and the collector, runs the
// sampling loop, and publishes the latest snapshot, the menu-bar text and,
// while the popover is open, the recent history. Lives on the main thread;
// every signal fires there, and only when its value changed (history: on every
// publish while the popover is open).
class SystemStore : public QObject {
    Q_OBJECT

public:
    using SnapshotHandler = std::function<void(MacSnapshot)>;

    SystemStore(std::unique_ptr<AppSettings> settings, std::unique_ptr<Collector> collector, LinkFeed& link,
                platform::Scheduler& scheduler, QObject* parent = nullptr);
    ~SystemStore() override;

    AppSettings& settings() const { return *settings_; }
    // The clock and timers its loop runs on; the views wait on them too.
    platform::Scheduler& scheduler() const { return scheduler_; }
    const std::optional<MacSnapshot>& snapshot() const { return snapshot_; }
    const std::string& menuBarText() const { return menuBarText_; }
    // The same figures one by one, for pictures too small for the text.
    const std::vector<MenuBarFigure>& menuBarFigures() const { return menuBarFigures_; }
    const std::vector<HistoryPoint>& history() const { return history_; }
    bool popoverOpen() const { return popoverOpen_; }
    // The alerts that fired and have not re-armed, in rule order.
    const std::vector<Alert>& alerts() const { return alerts_; }
    // Whether a figure the menu bar shows has an active alert.
    bool menuBarWarning() const;
    size_t historyCapacity() const { return buffer_.capacity(); }

    void setPopoverOpen(bool open);

    // Keeps every applied sample beyond the run from now on.
    void keepHistory(std::unique_ptr<HistoryRecorder> recorder);
    // The kept history from since on, oldest first, handed to done on the main
    // thread; empty when none is kept.
    void readKeptHistory(TimePoint since, std::function<void(std::vector<HistoryPoint>)> done);

    // Starts the sampling loop, then configures and starts the uploader. Once.
    void start();
    // Cancels the loop, sizes the ring for ten minutes at the current interval
    // and starts a new loop, which ticks at once. The very first loop ticks
    // again after a second, so the first figures need not wait an interval.
    // Runs by itself, once started, whenever the settings' interval changes.
    void restartLoop();
    // One sample for the current needs, applied on the main thread; applied()
    // runs after it is applied.
    void tick(std::function<void()> applied = {});
    // What a tick asks the collector for, for what is shown.
    SampleParts currentParts() const;
    // How often a tick also reads what the alerts watch and nothing shows
    // (memory pressure, disk, battery, GPU temperature): a rule on them
    // fires within this long even with the popover closed and no phone.
    static constexpr std::chrono::seconds alertPartsEvery{60};
    // The uploader's sampling function: a full snapshot without per-core figures.
    void sampleForLink(bool live, SnapshotHandler done);
    // Samples taken but not yet handed back to the main thread.
    int samplesInFlight() const { return inFlight_; }

signals:
    void snapshotChanged();
    void menuBarTextChanged();
    void menuBarFiguresChanged();
    void historyChanged();
    void popoverOpenChanged();
    void alertsChanged();
    // Alerts that fired on the latest sample, before alertsChanged.
    void alertsFired(const std::vector<kelvora::Alert>& fired);

private:
    struct Loop;

    void cancelLoop();
    // The settings' interval, but at least a second.
    std::chrono::seconds loopInterval() const;
    void runLoopRound(const std::shared_ptr<Loop>& loop);
    void apply(MacSnapshot snapshot);
    // Runs the alert rules over a sample taken for any reason; reads nothing more.
    void watch(const MacSnapshot& sample);
    std::vector<MenuBarFigure> figuresWithWarnings(const std::optional<MacSnapshot>& snapshot) const;
    // Samples in the collector's context and hands the result to done on the main thread.
    void sampleOnMain(SampleParts parts, SnapshotHandler done);

    // A sample for the phone that is not live takes three steps: a network-only
    // sample, a second's wait, then a full sample. whileAlive runs the next step
    // if the store still exists; once it is gone, finish gets an empty snapshot dated now.
    std::function<void()> whileAlive(void (SystemStore::*step)(SnapshotHandler), SnapshotHandler finish);
    void waitForLinkRateWindow(SnapshotHandler finish);
    void sampleAllForLink(SnapshotHandler finish);
    // Puts the store's CPU usage into a sample for the phone when it is fresh enough.
    void lendFreshCPUUsage(MacSnapshot& sample) const;

    std::unique_ptr<AppSettings> settings_;
    std::optional<MacSnapshot> snapshot_;
    std::string menuBarText_;
    std::vector<MenuBarFigure> menuBarFigures_;
    std::vector<HistoryPoint> history_;
    AlertMonitor alertMonitor_;
    std::vector<Alert> alerts_;
    bool popoverOpen_ = false;
    RingBuffer<HistoryPoint> buffer_{120};
    std::unique_ptr<Collector> collector_;
    std::shared_ptr<Loop> loop_;
    LinkFeed& link_;
    platform::Scheduler& scheduler_;
    std::unique_ptr<HistoryRecorder> recorder_;
    int inFlight_ = 0;
    std::optional<std::chrono::system_clock::time_point> alertPartsAt_;  // when a tick last read them
    bool firstFiguresDue_ = true;  // the loop's first pause is a second, not the interval
};

}  // namespace kelvora
