/*
 * Samples recorded machines that lack some sources and checks the diagnostic lines this produces.
 * A sink captures what is said while a collector is built and sampled several times; afterwards
 * each line must have appeared once, and each expected reason must be part of some line.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/collector.h"
#include "platform/linux/linux_machine.h"
#include "support/capturing_diagnostic_sink.h"

namespace kelvora {
namespace {

using testing::CapturingDiagnosticSink;

struct RecordedMachine {
    const char* name;
    std::vector<std::string> reasons;  // a part of each line expected
};

// GoogleTest finds this overload by its name and uses it to show the parameter in its messages.
void PrintTo(const RecordedMachine& machine, std::ostream* out) { *out << machine.name; }

class CollectorDiagnosticsTest : public ::testing::TestWithParam<RecordedMachine> {};

TEST_P(CollectorDiagnosticsTest, EachMissingSourceSaysWhyOnceHoweverOftenItIsSampled) {
    // Created before the collector, so lines from its construction are captured as well as those
    // from sampling.
    CapturingDiagnosticSink sink;
    {
        const platform::Sysroot root(std::string(KELVORA_SOURCE_DIR "/tests/fixtures/sysroots/") + GetParam().name);
        Collector collector(platform::linux_machine::machineUnder(root));
        // Waiting for each result keeps the four samples one after another. A reason repeated on
        // every sample would be counted four times below.
        for (int sample = 0; sample < 4; ++sample) collector.sample(SampleParts::all).get();
    }
    // A multiset, because a plain set would drop the very repeats being looked for. The area is
    // left out, so the same text from two areas also counts as a repeat.
    std::multiset<std::string> said;
    for (const auto& [area, line] : sink.lines()) said.insert(line);
    for (const auto& line : said) EXPECT_EQ(said.count(line), 1u) << line;
    // Reasons are matched as substrings, so paths and wording around them may vary. Lines that
    // match no reason are accepted.
    for (const auto& reason : GetParam().reasons) {
        const bool found = std::any_of(said.begin(), said.end(),
                                       [&](const std::string& line) { return line.find(reason) != std::string::npos; });
        EXPECT_TRUE(found) << "no line about " << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(RecordedMachines, CollectorDiagnosticsTest,
                         ::testing::Values(RecordedMachine{"no-sensors",
                                                           {"memory pressure: cannot read ", "/proc/pressure/memory",
                                                            "/sys/class/power_supply", "SMC: no applesmc driver",
                                                            "temperatures: no temp<n>_input", "GPU: no card",
                                                            "network: cannot read "}},
                                           // Asleep devices are met on every sample and never read.
                                           RecordedMachine{"amd-desktop",
                                                           {"card1 is runtime-suspended",
                                                            "hwmon4/device/power/runtime_status says suspended"}}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest does not allow hyphens in parameter names, so
                             // "no-sensors" becomes "nosensors". The names must still differ once
                             // the hyphens are gone.
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
}  // namespace kelvora
