#include "platform/diagnostics.h"

#include <atomic>
#include <mutex>
#include <set>

namespace kelvora::platform::diagnostics {

namespace {

// Far more causes than a machine has; beyond it nothing more is said, so a
// run that meets endless new ones stays bounded.
constexpr size_t maxLines = 4096;

std::atomic<DiagnosticSink*> installed{nullptr};

struct Said {
    std::mutex mutex;
    std::set<std::pair<DiagnosticArea, std::string>> lines;
};

Said& said() {
    static Said* state = new Said();  // outlives every thread that may still report
    return *state;
}

}  // namespace

void install(DiagnosticSink* sink) {
    Said& state = said();
    const std::lock_guard lock(state.mutex);
    state.lines.clear();
    installed.store(sink, std::memory_order_release);
}

bool enabled(DiagnosticArea area) {
    const DiagnosticSink* sink = installed.load(std::memory_order_acquire);
    return sink && sink->enabled(area);
}

void say(DiagnosticArea area, std::string line) {
    Said& state = said();
    const std::lock_guard lock(state.mutex);
    DiagnosticSink* sink = installed.load(std::memory_order_acquire);
    if (!sink || state.lines.size() >= maxLines) return;
    auto [at, isNew] = state.lines.emplace(area, std::move(line));
    if (isNew) sink->write(area, at->second);
}

}  // namespace kelvora::platform::diagnostics
