#include "store/system_store.h"

#include <algorithm>
#include <utility>

#include <QPointer>

#include "platform/main_thread.h"
#include "store/app_settings.h"
#include "store/menu_bar_text.h"

namespace kelvora {

using namespace std::chrono;

namespace {

// The ring holds about this much history at any interval.
constexpr seconds historySpan(600);
// A zero or negative interval (never offered by the settings window) would spin.
constexpr seconds shortestInterval(1);
// The loop's sleep may run late by this fraction of the interval.
constexpr int sleepToleranceDivisor = 5;
// The first sample of a collector has no CPU figures (they cover the time
// between two samples); the second follows this soon, as in the dump, so the
// menu bar shows figures about a second after start. Later samples keep the interval.
constexpr seconds firstFiguresPause(1);
// How long the network-only sample runs ahead of a full sample for the phone, so
// the full one measures the rates over about a second.
constexpr seconds linkRateWindow(1);
// A sample for the phone measures the CPU over only that second; the store's own
// figure, taken over a whole loop interval, is steadier and stands in for it
// while it is closer in time than this.
constexpr seconds linkCPUUsageFreshness(12);

// The alert that colours a menu-bar figure, where one does.
std::optional<AlertRule> alertRuleFor(MenuBarItem item) {
    switch (item) {
        case MenuBarItem::cpuTemp: return AlertRule::cpuTemperature;
        case MenuBarItem::gpuTemp: return AlertRule::gpuTemperature;
        case MenuBarItem::memory: return AlertRule::memoryPressure;
        default: return std::nullopt;
    }
}

// What the phone gets when the store is gone: every optional field absent.
MacSnapshot emptySnapshotAt(TimePoint date) {
    MacSnapshot empty;
    empty.date = date;
    return empty;
}

// The phone has no use for the per-core figures.
MacSnapshot withoutPerCoreFigures(MacSnapshot s) {
    s.cpuCores.reset();
    s.cpuGroups.reset();
    return s;
}

}  // namespace

struct SystemStore::Loop {
    bool cancelled = false;
    platform::ScheduledWork sleep;
};

SystemStore::SystemStore(std::unique_ptr<AppSettings> settings, std::unique_ptr<Collector> collector, LinkFeed& link,
                         platform::Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      menuBarText_(kelvora::menuBarText(settings_->menuItems(), std::nullopt, settings_->unit())),
      menuBarFigures_(kelvora::menuBarFigures(settings_->menuItems(), std::nullopt, settings_->unit())),
      collector_(std::move(collector)),
      link_(link),
      scheduler_(scheduler) {
    // However the interval changes (the settings window, the preferences file
    // edited outside), the loop and the ring follow. Before start nothing runs.
    connect(settings_.get(), &AppSettings::intervalChanged, this, [this] {
        if (loop_) restartLoop();
    });
    // Switching a rule off ends its alert at once, not at the next sample.
    connect(settings_.get(), &AppSettings::alertsChanged, this, [this] {
        if (snapshot_) watch(*snapshot_);
    });
}

SystemStore::~SystemStore() {
    cancelLoop();
    // The collector finishes what it has in hand before it goes; its results
    // find no store and are dropped.
    collector_.reset();
}

SampleParts SystemStore::currentParts() const {
    if (popoverOpen_) return SampleParts::all;
    SampleParts parts = SampleParts::none;
    for (MenuBarItem item : settings_->menuItems()) {
        switch (item) {
            case MenuBarItem::gpuTemp: parts |= SampleParts::gpuTemperature; break;
            case MenuBarItem::memory: parts |= SampleParts::memory; break;
            case MenuBarItem::fan: parts |= SampleParts::fans; break;
            case MenuBarItem::power: parts |= SampleParts::power; break;
            case MenuBarItem::network: parts |= SampleParts::network; break;
            case MenuBarItem::cpu:
            case MenuBarItem::cpuTemp: break;  // every sample reads CPU usage and temperature
        }
    }
    return parts;
}

void SystemStore::sampleOnMain(SampleParts parts, SnapshotHandler done) {
    ++inFlight_;
    QPointer<SystemStore> weak(this);
    collector_->sample(parts, [weak, done = std::move(done)](MacSnapshot s) mutable {
        // The store may be gone by the time the result lands; done decides what that means.
        platform::postToMainThread([weak, done = std::move(done), s = std::move(s)]() mutable {
            if (weak) --weak->inFlight_;
            done(std::move(s));
        });
    });
}

void SystemStore::tick(std::function<void()> applied) {
    SampleParts parts = currentParts();
    const auto now = scheduler_.now();
    if (!alertPartsAt_ || now - *alertPartsAt_ >= alertPartsEvery || now < *alertPartsAt_) {
        parts |= watchedParts(settings_->alerts());
        alertPartsAt_ = now;
    }
    QPointer<SystemStore> weak(this);
    sampleOnMain(parts, [weak, applied = std::move(applied)](MacSnapshot s) {
        if (!weak) return;
        weak->apply(std::move(s));
        if (applied) applied();
    });
}

void SystemStore::apply(MacSnapshot s) {
    if (!snapshot_ || *snapshot_ != s) {
        snapshot_ = s;
        emit snapshotChanged();
    }
    if (s.cpuUsage) {
        buffer_.append(HistoryPoint{s.date, *s.cpuUsage, s.temperatures ? s.temperatures->cpuAverage : std::nullopt});
    }
    link_.record(s);
    if (recorder_) recorder_->record(s);
    watch(s);
    std::string text = kelvora::menuBarText(settings_->menuItems(), s, settings_->unit());
    if (text != menuBarText_) {
        menuBarText_ = std::move(text);
        emit menuBarTextChanged();
    }
    std::vector<MenuBarFigure> figures = figuresWithWarnings(s);
    if (figures != menuBarFigures_) {
        menuBarFigures_ = std::move(figures);
        emit menuBarFiguresChanged();
    }
    if (popoverOpen_) {
        history_ = buffer_.elements();
        emit historyChanged();
    }
}

void SystemStore::watch(const MacSnapshot& sample) {
    const std::vector<Alert> fired = alertMonitor_.evaluate(sample, settings_->alerts());
    std::vector<Alert> active = alertMonitor_.active();
    if (!fired.empty()) emit alertsFired(fired);
    if (active == alerts_) return;
    alerts_ = std::move(active);
    link_.recordAlerts(alerts_, !fired.empty());
    emit alertsChanged();
    std::vector<MenuBarFigure> figures = figuresWithWarnings(snapshot_);
    if (figures != menuBarFigures_) {
        menuBarFigures_ = std::move(figures);
        emit menuBarFiguresChanged();
    }
}

std::vector<MenuBarFigure> SystemStore::figuresWithWarnings(const std::optional<MacSnapshot>& snapshot) const {
    std::vector<MenuBarFigure> figures = kelvora::menuBarFigures(settings_->menuItems(), snapshot, settings_->unit());
    for (MenuBarFigure& figure : figures) {
        const auto rule = alertRuleFor(figure.item);
        figure.warning = rule && alertMonitor_.isActive(*rule);
    }
    return figures;
}

bool SystemStore::menuBarWarning() const {
    return std::any_of(menuBarFigures_.begin(), menuBarFigures_.end(),
                       [](const MenuBarFigure& figure) { return figure.warning; });
}

void SystemStore::setPopoverOpen(bool open) {
    if (open == popoverOpen_) return;
    popoverOpen_ = open;
    emit popoverOpenChanged();
    if (open) {
        history_ = buffer_.elements();
        emit historyChanged();
        tick();
    } else {
        history_.clear();
        emit historyChanged();
    }
}

void SystemStore::keepHistory(std::unique_ptr<HistoryRecorder> recorder) { recorder_ = std::move(recorder); }

void SystemStore::readKeptHistory(TimePoint since, std::function<void(std::vector<HistoryPoint>)> done) {
    if (!recorder_) return done({});
    recorder_->read(since, [done = std::move(done)](const std::vector<platform::HistoryRow>& rows) {
        std::vector<HistoryPoint> points;
        points.reserve(rows.size());
        for (const platform::HistoryRow& row : rows) {
            if (row.cpu) points.push_back({fromSecondsSince1970(double(row.time)), *row.cpu, row.cpuTemperature});
        }
        done(std::move(points));
    });
}

void SystemStore::cancelLoop() {
    if (!loop_) return;
    loop_->cancelled = true;
    loop_->sleep.cancel();
}

seconds SystemStore::loopInterval() const { return std::max(seconds(settings_->interval()), shortestInterval); }

void SystemStore::restartLoop() {
    cancelLoop();
    buffer_.setCapacity(historySpan / loopInterval());
    loop_ = std::make_shared<Loop>();
    runLoopRound(loop_);
}

void SystemStore::runLoopRound(const std::shared_ptr<Loop>& loop) {
    if (loop->cancelled) return;
    QPointer<SystemStore> weak(this);
    tick([weak, loop] {
        if (!weak || loop->cancelled) return;
        const seconds pause = std::exchange(weak->firstFiguresDue_, false) ? firstFiguresPause : weak->loopInterval();
        const nanoseconds tolerance = duration_cast<nanoseconds>(pause) / sleepToleranceDivisor;
        loop->sleep = weak->scheduler_.schedule(pause, tolerance, [weak, loop] {
            if (weak) weak->runLoopRound(loop);
        });
    });
}

void SystemStore::start() {
    restartLoop();
    QPointer<SystemStore> weak(this);
    platform::Scheduler* scheduler = &scheduler_;
    link_.configure(*settings_, [weak, scheduler](bool live, SnapshotHandler done) {
        if (!weak) return done(emptySnapshotAt(scheduler->now()));
        weak->sampleForLink(live, std::move(done));
    });
    link_.start();
}

std::function<void()> SystemStore::whileAlive(void (SystemStore::*step)(SnapshotHandler), SnapshotHandler finish) {
    return [weak = QPointer<SystemStore>(this), scheduler = &scheduler_, step, finish = std::move(finish)] {
        if (!weak) return finish(emptySnapshotAt(scheduler->now()));
        (weak.data()->*step)(finish);
    };
}

void SystemStore::sampleForLink(bool live, SnapshotHandler done) {
    // The phone's full samples hold figures the menu bar may not ask for: the rules see them too.
    SnapshotHandler finish = [weak = QPointer<SystemStore>(this), done = std::move(done)](MacSnapshot s) {
        if (weak) weak->watch(s);
        done(withoutPerCoreFigures(std::move(s)));
    };
    if (live) {
        sampleOnMain(SampleParts::all, std::move(finish));
        return;
    }
    sampleOnMain(SampleParts::network, [next = whileAlive(&SystemStore::waitForLinkRateWindow, std::move(finish))](
                                           const MacSnapshot&) { next(); });
}

void SystemStore::waitForLinkRateWindow(SnapshotHandler finish) {
    scheduler_.schedule(linkRateWindow, nanoseconds(0), whileAlive(&SystemStore::sampleAllForLink, std::move(finish)));
}

void SystemStore::sampleAllForLink(SnapshotHandler finish) {
    sampleOnMain(SampleParts::all, [weak = QPointer<SystemStore>(this), finish = std::move(finish)](MacSnapshot s) {
        if (weak) weak->lendFreshCPUUsage(s);
        finish(std::move(s));
    });
}

void SystemStore::lendFreshCPUUsage(MacSnapshot& sample) const {
    if (snapshot_ && snapshot_->cpuUsage && abs(snapshot_->date - sample.date) < linkCPUUsageFreshness)
        sample.cpuUsage = snapshot_->cpuUsage;
}

}  // namespace kelvora
