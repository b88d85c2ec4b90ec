#pragma once

#include <ostream>
#include <string>

#include "platform/diagnostics.h"

namespace kelvora {

// For as long as it lives, what the platform refused on the way of a command
// (a folder not used, a file moved aside) is said on err, one line each, where
// the command's own outcome is said too.
class CommandLineDiagnostics final : public platform::DiagnosticSink {
public:
    explicit CommandLineDiagnostics(std::ostream& err);
    ~CommandLineDiagnostics() override;
    CommandLineDiagnostics(const CommandLineDiagnostics&) = delete;
    CommandLineDiagnostics& operator=(const CommandLineDiagnostics&) = delete;

    bool enabled(platform::DiagnosticArea area) const override;
    void write(platform::DiagnosticArea area, const std::string& line) override;

private:
    std::ostream& err_;
};

}  // namespace kelvora
