/*
 * Drives the ending of one process as a small state machine. A user's call sends a signal, a
 * repeating timer then polls the process, and every change of step is announced through one
 * function. The timer runs only between a delivered signal and its outcome.
 */
#include "ui/popover/process_ending.h"

#include <csignal>

namespace kelvora {

ProcessEnding::ProcessEnding(std::unique_ptr<platform::ProcessHandle> process, QObject* parent)
    : QObject(parent), process_(std::move(process)) {
    checks_.setInterval(checkEvery);
    connect(&checks_, &QTimer::timeout, this, &ProcessEnding::check);
}

void ProcessEnding::confirm() {
    if (step_ == Step::confirming) send(SIGTERM, Step::waiting);
}

void ProcessEnding::force() {
    if (step_ == Step::forceOffered) send(SIGKILL, Step::forcing);
}

void ProcessEnding::send(int signal, Step next) {
    switch (process_->signal(signal)) {
        case platform::SignalOutcome::sent:
            sent_.start();
            checks_.start();
            moveTo(next);
            break;
        case platform::SignalOutcome::refused: moveTo(Step::refused); break;
        case platform::SignalOutcome::gone: moveTo(Step::gone); break;
    }
}

void ProcessEnding::check() {
    if (!process_->running()) {
        checks_.stop();
        moveTo(Step::ended);
        return;
    }
    // The clock restarts with each signal, so SIGKILL gets its own five seconds, about 50 checks.
    if (std::chrono::milliseconds(sent_.elapsed()) < forceAfter) return;
    // A process that outlives even SIGKILL (stuck in the kernel) is one this cannot end.
    checks_.stop();
    moveTo(step_ == Step::waiting ? Step::forceOffered : Step::refused);
}

void ProcessEnding::moveTo(Step step) {
    if (step_ == step) return;
    // Set before the signal is emitted, because listeners read step() while handling it.
    step_ = step;
    emit stepChanged();
}

}  // namespace kelvora
