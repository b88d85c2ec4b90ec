/*
 * Merges two wake signals into one list of handlers, run in the order they were added. Both
 * signals lead to tell, but a clock jump gets through only if logind's presence is absent at that
 * moment.
 */
#include "platform/linux/desktop/system_wake_source.h"

#include "platform/diagnostics.h"

namespace kelvora::platform {

SystemWakeSource::SystemWakeSource(std::unique_ptr<LogindWakeSource> logind,
                                   std::unique_ptr<ClockJumpWakeSource> clockJumps)
    : logind_(std::move(logind)), clockJumps_(std::move(clockJumps)) {
    // The source is also the context object, so the connection holding this ends when that member
    // is destroyed.
    QObject::connect(logind_.get(), &LogindWakeSource::woke, logind_.get(), [this] { tell(); });
    QObject::connect(clockJumps_.get(), &ClockJumpWakeSource::woke, clockJumps_.get(), [this] {
        if (logind_->presence() == LogindWakeSource::Presence::absent) tell();
    });
    QObject::connect(logind_.get(), &LogindWakeSource::presenceChanged, logind_.get(), [this] { sayWhichSource(); });
    // Called here too, since a presence settled before the connection was made would bring no
    // signal.
    sayWhichSource();
}

void SystemWakeSource::observe(std::function<void()> handler) { handlers_.push_back(std::move(handler)); }

void SystemWakeSource::tell() const {
    // A copy: a handler may add another observer.
    const auto handlers = handlers_;
    for (const auto& handler : handlers) handler();
}

void SystemWakeSource::sayWhichSource() const {
    if (logind_->presence() != LogindWakeSource::Presence::absent) return;
    diagnostics::say(DiagnosticArea::platform, "wake: no logind on the system bus; watching for clock jumps");
}

}  // namespace kelvora::platform
