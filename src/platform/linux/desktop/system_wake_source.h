#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/desktop/clock_jump_wake_source.h"
#include "platform/linux/desktop/logind_wake_source.h"
#include "platform/notification_source.h"

namespace kelvora::platform {

// The machine's wakes for the whole process: logind's where logind is there,
// the clocks' where it is not. The clocks are always followed, but speak only
// while logind is known to be absent, so one wake is told once even when
// logind comes or goes.
class SystemWakeSource final : public NotificationSource {
public:
    SystemWakeSource(std::unique_ptr<LogindWakeSource> logind, std::unique_ptr<ClockJumpWakeSource> clockJumps);

    void observe(std::function<void()> handler) override;

private:
    void tell() const;
    void sayWhichSource() const;

    std::vector<std::function<void()>> handlers_;
    std::unique_ptr<LogindWakeSource> logind_;
    std::unique_ptr<ClockJumpWakeSource> clockJumps_;
};

}  // namespace kelvora::platform
