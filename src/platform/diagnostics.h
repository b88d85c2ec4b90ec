#pragma once

#include <string>
#include <utility>

// Why a figure or a service is missing, said in words a user can act on. Off
// unless the user turns it on, and then each cause is said once per run, so a
// log that samples every few seconds stays readable.
namespace kelvora::platform {

enum class DiagnosticArea {
    readers,   // a figure's source is missing on this machine
    platform,  // a file was refused or moved aside
    link,      // the phone link cannot listen or advertise
};

// Where the lines go. The desktop installs one at start; until then, and in
// programs that install none, everything stays silent.
class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;

    // Asked before any text is made, so it must be cheap.
    virtual bool enabled(DiagnosticArea area) const = 0;
    // Called from any thread, one call at a time.
    virtual void write(DiagnosticArea area, const std::string& line) = 0;
};

namespace diagnostics {

// Every later line goes to sink, which must outlive its use; null silences.
// What was said before is forgotten.
void install(DiagnosticSink* sink);

bool enabled(DiagnosticArea area);

// Writes line unless the same line was said already.
void say(DiagnosticArea area, std::string line);

// say(area, line()), where line is called only when the area is enabled: the
// sampling path pays for one check and builds no text.
template <typename Line>
void report(DiagnosticArea area, Line&& line) {
    if (enabled(area)) say(area, std::forward<Line>(line)());
}

}  // namespace diagnostics

// Installs the system's sink: each area's lines go to the debug level of its
// logging category ("kelvora.readers", "kelvora.platform", "kelvora.link"),
// off by default; QT_LOGGING_RULES="kelvora.*=true" turns them on.
void installLoggingCategorySink();

}  // namespace kelvora::platform
