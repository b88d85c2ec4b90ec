/*
 * Passes diagnostic lines on to Qt's logging, with one category for each area. enabled and write
 * choose the category through the same function, so the answer of one holds for the other under
 * the current rules.
 */
#include <QLoggingCategory>
#include <QString>

#include "platform/diagnostics.h"

namespace kelvora::platform {

namespace {

// Debug and below are off unless a logging rule turns them on.
Q_LOGGING_CATEGORY(readersCategory, "kelvora.readers", QtInfoMsg)
Q_LOGGING_CATEGORY(platformCategory, "kelvora.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(linkCategory, "kelvora.link", QtInfoMsg)

using Category = const QLoggingCategory& (*)();

Category categoryOf(DiagnosticArea area) {
    switch (area) {
        case DiagnosticArea::readers: return readersCategory;
        case DiagnosticArea::platform: return platformCategory;
        case DiagnosticArea::link: return linkCategory;
    }
    // Reached only by a value that is none of the enumerators above.
    return platformCategory;
}

class LoggingCategorySink final : public DiagnosticSink {
public:
    bool enabled(DiagnosticArea area) const override { return categoryOf(area)().isDebugEnabled(); }

    void write(DiagnosticArea area, const std::string& line) override {
        // Without noquote, Qt would put the line in quotes and escape characters in it.
        qCDebug(categoryOf(area)).noquote() << QString::fromStdString(line);
    }
};

}  // namespace

void installLoggingCategorySink() {
    static auto* sink = new LoggingCategorySink();  // outlives every thread that may still report
    diagnostics::install(sink);
}

}  // namespace kelvora::platform
