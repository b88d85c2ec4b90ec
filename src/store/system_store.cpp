#include "store/system_store.h"

#include <QPointer>

#include "platform/main_thread.h"
#include "store/app_settings.h"
#include "store/menu_bar_text.h"

namespace kelvora {

using namespace std::chrono;

struct SystemStore::Loop {
    bool cancelled = false;
    platform::ScheduledWork sleep;
};

SystemStore::SystemStore(std::unique_ptr<AppSettings> settings, std::unique_ptr<Collector> collector,
                         LinkUploader& link, platform::Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      menuBarText_(kelvora::menuBarText(settings_->menuItems(), std::nullopt, settings_->unit())),
      collector_(std::move(collector)),
      link_(link),
      scheduler_(scheduler) {}

SystemStore::~SystemStore() {
    if (loop_) {
        loop_->cancelled = true;
        loop_->sleep.cancel();
    }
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

void SystemStore::sampleOnMain(SampleParts parts, std::function<void(MacSnapshot)> done) {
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
    QPointer<SystemStore> weak(this);
    sampleOnMain(currentParts(), [weak, applied = std::move(applied)](MacSnapshot s) {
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
    std::string text = kelvora::menuBarText(settings_->menuItems(), s, settings_->unit());
    if (text != menuBarText_) {
        menuBarText_ = std::move(text);
        emit menuBarTextChanged();
    }
    if (popoverOpen_) {
        history_ = buffer_.elements();
        emit historyChanged();
    }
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

void SystemStore::restartLoop() {
    if (loop_) {
        loop_->cancelled = true;
        loop_->sleep.cancel();
    }
    buffer_.setCapacity(600 / std::max(settings_->interval(), 1));
    loop_ = std::make_shared<Loop>();
    runLoopRound(loop_);
}

void SystemStore::runLoopRound(const std::shared_ptr<Loop>& loop) {
    if (loop->cancelled) return;
    QPointer<SystemStore> weak(this);
    tick([weak, loop] {
        if (!weak || loop->cancelled) return;
        // A zero or negative interval (never offered by the settings window) would spin; one second is the floor.
        const seconds interval(std::max(weak->settings_->interval(), 1));
        loop->sleep = weak->scheduler_.schedule(interval, duration_cast<nanoseconds>(interval) / 5, [weak, loop] {
            if (weak) weak->runLoopRound(loop);
        });
    });
}

void SystemStore::start() {
    restartLoop();
    QPointer<SystemStore> weak(this);
    platform::Scheduler* scheduler = &scheduler_;
    link_.configure(*settings_, [weak, scheduler](bool live, std::function<void(MacSnapshot)> done) {
        if (!weak) {
            MacSnapshot empty;
            empty.date = scheduler->now();
            done(empty);
            return;
        }
        weak->sampleForLink(live, std::move(done));
    });
    link_.start();
}

void SystemStore::sampleForLink(bool live, std::function<void(MacSnapshot)> done) {
    QPointer<SystemStore> weak(this);
    platform::Scheduler* scheduler = &scheduler_;
    auto finish = [done = std::move(done)](MacSnapshot s) {
        s.cpuCores.reset();
        s.cpuGroups.reset();
        done(std::move(s));
    };
    auto emptyNow = [scheduler] {
        MacSnapshot empty;
        empty.date = scheduler->now();
        return empty;
    };
    if (live) {
        sampleOnMain(SampleParts::all, finish);
        return;
    }
    // The network-only sample primes the rates so the full one measures about a second.
    sampleOnMain(SampleParts::network, [weak, finish, emptyNow](MacSnapshot) {
        if (!weak) return finish(emptyNow());
        weak->scheduler_.schedule(seconds(1), nanoseconds(0), [weak, finish, emptyNow] {
            if (!weak) return finish(emptyNow());
            weak->sampleOnMain(SampleParts::all, [weak, finish](MacSnapshot s) {
                if (weak && weak->snapshot_ && weak->snapshot_->cpuUsage && abs(weak->snapshot_->date - s.date) < seconds(12))
                    s.cpuUsage = weak->snapshot_->cpuUsage;
                finish(std::move(s));
            });
        });
    });
}

}  // namespace kelvora
