/*
 * Checks how diagnostics::report passes lines to the current sink: the text is built by a callback
 * only when a sink wants that area, repeats are suppressed, and the number of distinct lines is
 * bounded. A CapturingDiagnosticSink receives reports while it is in scope, so the inner blocks
 * decide when one sink ends and the next begins.
 */
#include <gtest/gtest.h>

#include "platform/diagnostics.h"
#include "support/capturing_diagnostic_sink.h"

namespace kelvora::platform {
namespace {

using testing::CapturingDiagnosticSink;
using Line = CapturingDiagnosticSink::Line;

TEST(Diagnostics, NoTextIsMadeUnlessItsAreaIsEnabled) {
    int made = 0;
    auto line = [&] {
        ++made;
        return std::string("GPU: no card");
    };
    diagnostics::report(DiagnosticArea::readers, line);  // no sink at all
    {
        CapturingDiagnosticSink sink({DiagnosticArea::link});
        diagnostics::report(DiagnosticArea::readers, line);
        EXPECT_TRUE(sink.lines().empty());
    }
    // Checked after both reports, so it covers having no sink as well as a sink that listens to
    // another area.
    EXPECT_EQ(made, 0);
}

TEST(Diagnostics, EachCauseIsSaidOnceInItsAreaHoweverOftenItIsMet) {
    auto sampleTwice = [] {
        for (int sample = 0; sample < 2; ++sample) {
            diagnostics::report(DiagnosticArea::readers, [] { return std::string("GPU: no card"); });
            diagnostics::report(DiagnosticArea::readers, [] { return std::string("battery: none"); });
            diagnostics::report(DiagnosticArea::platform, [] { return std::string("GPU: no card"); });
        }
    };
    // A repeat is judged by area and text together, so the same GPU line appears once under each
    // area, in order of first report.
    const std::vector<Line> once{{DiagnosticArea::readers, "GPU: no card"},
                                 {DiagnosticArea::readers, "battery: none"},
                                 {DiagnosticArea::platform, "GPU: no card"}};
    {
        CapturingDiagnosticSink sink;
        sampleTwice();
        EXPECT_EQ(sink.lines(), once);
    }
    // A sink installed anew has heard nothing yet.
    CapturingDiagnosticSink next;
    sampleTwice();
    EXPECT_EQ(next.lines(), once);
}

TEST(Diagnostics, EndlessNewCausesStopAtABound) {
    CapturingDiagnosticSink sink;
    // Every text is new, so suppressing repeats cannot limit them; only the bound can. The test
    // leaves its exact value open between 1000 and 9999 lines.
    for (int n = 0; n < 10000; ++n)
        diagnostics::report(DiagnosticArea::platform, [n] { return "/proc/" + std::to_string(n) + " refused"; });
    const auto lines = sink.lines();
    EXPECT_GE(lines.size(), 1000u);
    EXPECT_LT(lines.size(), 10000u);
}

}  // namespace
}  // namespace kelvora::platform
