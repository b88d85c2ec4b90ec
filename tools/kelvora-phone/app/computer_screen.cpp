/*
 * Runs the live view of one computer: show starts a watch on its own thread, and leave tells it to
 * stop without waiting for it. The watch passes LAN payloads and status records to the sink, which
 * decodes the records and queues the results to the screen's thread. There lanPayload and record
 * update the state, display rebuilds the figures, and tick derives the source and age texts and
 * emits changed. A queued result counts only while its watch is still watch_, so a late one from
 * an earlier computer is dropped.
 */
#include "tools/kelvora-phone/app/computer_screen.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <QVariantMap>

#include "store/menu_bar_text.h"
#include "tools/kelvora-phone/app/phone_account.h"
#include "tools/kelvora-phone/phone_cloud.h"
#include "ui/popover/gauge_row.h"

namespace kelvora {

namespace {

// "until" lies this far ahead and is renewed at half of it.
constexpr std::chrono::seconds viewFor{20};
// A watch that could not reach the server starts again after this.
constexpr std::chrono::seconds retryAfter{5};

const std::vector<MenuBarItem> phoneFigures{MenuBarItem::cpu, MenuBarItem::cpuTemp, MenuBarItem::memory,
                                            MenuBarItem::network};

const char* tintName(Tint tint) {
    switch (tint) {
        case Tint::yellow: return "yellow";
        case Tint::red: return "red";
        case Tint::green: break;
    }
    return "green";
}

// An absent reading becomes an invalid QVariant, so that it is not mistaken for a measured zero.
QVariant value(const std::optional<float>& v) { return v ? QVariant(double(*v)) : QVariant(); }

}  // namespace

// One watch of a computer on a thread of its own, until its stop descriptor is written.
struct ComputerScreen::Watch {
    // Once written, the descriptor turns readable and wakes a poll on it, so stopping does not
    // wait for a timeout.
    int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> done{false};
    std::thread thread;

    // Runs when the last shared owner lets go. The thread must have been joined by then, since
    // destroying a joinable std::thread terminates the process.
    ~Watch() {
        if (stop >= 0) ::close(stop);
    }
    void end() const {
        const uint64_t one = 1;
        if (::write(stop, &one, sizeof one) < 0) return;  // it ends when the process does
    }
};

ComputerScreen::ComputerScreen(PhoneAccount& account, std::optional<CloudWatch::Address> address, QObject* parent)
    : QObject(parent), account_(account), address_(std::move(address)), source_(phone_texts::loading) {
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &ComputerScreen::tick);
}

ComputerScreen::~ComputerScreen() {
    leave();
    // leave has just moved the current watch into leaving_, so this joins every thread before the
    // members they use are destroyed.
    for (const auto& watch : leaving_) watch->thread.join();
}

void ComputerScreen::show(const QString& macID, const QString& name, const QString& model) {
    // Comes before the login check, so that without a login the previous computer's watch ends
    // too.
    leave();
    const auto& login = account_.login();
    if (!login) return;
    name_ = name;
    model_ = model;
    payload_.reset();
    lanAt_.reset();
    haveRecord_ = false;
    gone_ = false;
    gauges_.clear();
    history_.clear();
    alerts_.clear();
    menuBar_.clear();
    age_.clear();
    source_ = phone_texts::loading;

    auto watch = std::make_shared<Watch>();
    watch_ = watch;
    CloudWatch::Options options;
    options.macID = macID.toStdString();
    options.viewFor = viewFor;
    options.address = address_;
    // The same 6 s of silence and 10 s period that the source and age texts go by, so the watch
    // and the screen judge the LAN link alike.
    options.fallback = CloudWatch::Fallback{FigureSource::lanSilence, FigureSource::recordPeriod};
    // Evaluated only inside queued calls, as watch_ belongs to the screen's thread.
    const auto current = [this, watch] { return watch_ == watch; };
    const CloudWatch::Sink sink = sinkFor(watch);
    // The watch outlives its thread: leaving_ holds it until joined.
    watch->thread = std::thread([this, current, login = *login, options, sink, w = watch.get()] {
        // Until told to stop: a server that cannot be reached now is tried again.
        for (;;) {
            try {
                // Each attempt has a connection of its own, so a broken one is not carried into
                // the next.
                PhoneCloud cloud(login);
                if (CloudWatch::run(cloud, options, w->stop, sink) == 0) break;
                // The run ended without a stop. If the status record is missing, the computer is
                // reported gone and the watch ends; if it is there, another attempt follows after
                // the pause.
                if (!cloud.status(options.macID)) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, current] {
                            if (current()) computerGone();
                        },
                        Qt::QueuedConnection);
                    break;
                }
            } catch (const PhoneCloudFailure&) {
            }
            // poll returns 0 only when the 5 s pass in full. Leaving during the pause makes it
            // return at once, and the thread ends.
            pollfd stop{w->stop, POLLIN, 0};
            if (::poll(&stop, 1, int(std::chrono::milliseconds(retryAfter).count())) != 0) break;
        }
        // Set as the last step, so a leave that sees it can join with next to no wait.
        w->done = true;
    });
    clock_.start();
    emit changed();
}

CloudWatch::Sink ComputerScreen::sinkFor(const std::shared_ptr<Watch>& watch) {
    // Each hand-over names its watch: what a watch left behind sends is not shown.
    const auto current = [this, watch] { return watch_ == watch; };
    const auto payload = [this, current](const MacPayload& payload) {
        QMetaObject::invokeMethod(
            this,
            [this, current, payload] {
                if (current()) lanPayload(payload);
            },
            Qt::QueuedConnection);
    };
    const auto status = [this, current](const PhoneCloud::Status& status) {
        // Decoded before the hand-over, so the queued call carries finished values. The alerts go
        // along even when the payload cannot be read.
        std::optional<MacPayload> payload;
        if (status.payload) {
            try {
                payload = MacPayload::fromJsonData(*status.payload);
            } catch (const std::exception&) {  // a payload it cannot read shows nothing
            }
        }
        std::vector<ComputerAlert> alerts;
        if (status.alerts) alerts = readAlerts(*status.alerts);
        QMetaObject::invokeMethod(
            this,
            [this, current, payload, alerts] {
                if (current()) record(payload, alerts);
            },
            Qt::QueuedConnection);
    };
    // The screen says where its figures come from in place of the failures.
    return {payload, [](const std::string&) {}, status};
}

void ComputerScreen::leave() {
    if (!watch_) return;
    // Collects only threads that have finished; the others stay for a later leave or the
    // destructor, so the interface does not block on the network.
    std::erase_if(leaving_, [](const std::shared_ptr<Watch>& watch) {
        if (!watch->done) return false;
        watch->thread.join();
        return true;
    });
    watch_->end();
    // The move leaves watch_ null, which makes shown false and turns away whatever this watch
    // still has queued.
    leaving_.push_back(std::move(watch_));
    clock_.stop();
    emit changed();
}

void ComputerScreen::computerGone() {
    // The last figures stay on the screen; only the source text changes, until show resets the
    // flag.
    gone_ = true;
    tick();
}

void ComputerScreen::lanPayload(const MacPayload& payload) {
    // Taken from the steady clock, so setting the wall clock neither ends nor prolongs the LAN
    // link.
    lanAt_ = std::chrono::steady_clock::now();
    display(payload);
}

void ComputerScreen::record(const std::optional<MacPayload>& payload, const std::vector<ComputerAlert>& alerts) {
    // Set even without a readable payload: the record was reached, so the source text moves on
    // from loading.
    haveRecord_ = true;
    alerts_.clear();
    for (const auto& alert : alerts) alerts_.push_back(QString::fromStdString(alert.text));
    // The record lags the LAN: it never takes a newer snapshot's place.
    if (payload && (!payload_ || payload->snapshot.date >= payload_->snapshot.date)) {
        display(*payload);
    } else {
        // The older figures are not shown, but the new alerts and source still have to be
        // announced; display does this through its own call of tick.
        tick();
    }
}

void ComputerScreen::display(const MacPayload& payload) {
    payload_ = payload;
    ++shownPayloads_;
    const std::optional<MacSnapshot> snapshot = payload.snapshot;
    gauges_.clear();
    for (const GaugeSpec& spec : gaugeSpecs(snapshot)) {
        gauges_.push_back(QVariantMap{{"title", spec.title},
                                      {"fraction", spec.fraction ? QVariant(*spec.fraction) : QVariant()},
                                      {"text", spec.text},
                                      {"tint", tintName(spec.tint)}});
    }
    menuBar_ = QString::fromStdString(menuBarText(phoneFigures, snapshot, TempUnit::celsius));
    history_.clear();
    for (const MacHistoryPoint& point : payload.history) {
        history_.push_back(
            QVariantMap{{"cpu", value(point.cpu)}, {"cpuTemp", value(point.cpuTemp)}, {"memory", value(point.memory)}});
    }
    tick();
}

// Runs every second as well as after each update, because the LAN link falling silent and figures
// growing old are not events that anything reports.
void ComputerScreen::tick() {
    const auto path = FigureSource::at(lanAt_, haveRecord_, std::chrono::steady_clock::now());
    source_ = gone_ ? phone_texts::computerGone : FigureSource::text(path);
    age_.clear();
    if (payload_) {
        // The limit follows the path: figures are marked old past 4 s on the LAN, but past 20 s
        // from the record.
        if (const auto stale = phone_texts::staleFigures(payload_->snapshot.date, std::chrono::system_clock::now(),
                                                         FigureSource::period(path)))
            age_ = QString::fromStdString(*stale);
    }
    emit changed();
}

}  // namespace kelvora
