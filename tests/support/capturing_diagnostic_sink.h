/*
 * Collects in memory the area and text of each line passed to write. Constructing the sink
 * installs it as the platform's diagnostic sink and destroying it installs null, so two must not
 * overlap: the end of either would leave none installed. Writers and readers of the lines share
 * one mutex, so they may be on different threads.
 */
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/diagnostics.h"

namespace kelvora::testing {

// Keeps the diagnostic lines of the areas it is enabled for, installed for as
// long as it lives.
class CapturingDiagnosticSink final : public platform::DiagnosticSink {
public:
    using Line = std::pair<platform::DiagnosticArea, std::string>;

    explicit CapturingDiagnosticSink(std::set<platform::DiagnosticArea> areas = {platform::DiagnosticArea::readers,
                                                                                 platform::DiagnosticArea::platform,
                                                                                 platform::DiagnosticArea::link})
        : areas_(std::move(areas)) {
        // Runs in the body, when the members are built, since enabled or write may be called from
        // here on.
        platform::diagnostics::install(this);
    }
    ~CapturingDiagnosticSink() override { platform::diagnostics::install(nullptr); }
    CapturingDiagnosticSink(const CapturingDiagnosticSink&) = delete;
    CapturingDiagnosticSink& operator=(const CapturingDiagnosticSink&) = delete;

    bool enabled(platform::DiagnosticArea area) const override { return areas_.count(area) > 0; }

    void write(platform::DiagnosticArea area, const std::string& line) override {
        const std::lock_guard lock(mutex_);
        lines_.emplace_back(area, line);
    }

    // A copy made under the lock, so the caller can walk it while further lines arrive.
    std::vector<Line> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    // Const from construction on, which lets enabled read it without the mutex.
    const std::set<platform::DiagnosticArea> areas_;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace kelvora::testing
