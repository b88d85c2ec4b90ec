/*
 * Installs itself as the diagnostics sink when built and a null sink when destroyed, not whichever
 * came before, so two of these must not overlap.
 */
#include "cli/command_line_diagnostics.h"

#include "platform/one_line.h"

namespace kelvora {

CommandLineDiagnostics::CommandLineDiagnostics(std::ostream& err) : err_(err) { platform::diagnostics::install(this); }

CommandLineDiagnostics::~CommandLineDiagnostics() { platform::diagnostics::install(nullptr); }

// The area is filtered here alone; write does not look at it.
bool CommandLineDiagnostics::enabled(platform::DiagnosticArea area) const {
    return area == platform::DiagnosticArea::platform;
}

void CommandLineDiagnostics::write(platform::DiagnosticArea, const std::string& line) {
    err_ << "kelvora: " << oneLine(line) << std::endl;
}

}  // namespace kelvora
