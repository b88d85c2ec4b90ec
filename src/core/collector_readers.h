#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "model/mac_snapshot.h"
#include "model/sample_parts.h"
#include "platform/machine.h"
#include "readers/cpu_reader.h"
#include "readers/hid_thermal.h"
#include "readers/network_reader.h"
#include "readers/smc_reader.h"

namespace kelvora {

// The collector's state: its readers and what it read once at construction.
// Not thread-safe; the Collector confines it to its own thread.
class CollectorReaders {
public:
    explicit CollectorReaders(platform::Machine machine);

    MacSnapshot sample(SampleParts parts);
    std::map<std::string, double> rawSensorValues();

private:
    std::optional<TemperatureSummary> sampleTemperatures(bool full, bool includeGPU);

    platform::Machine machine_;
    CPUReader cpu_;
    NetworkReader net_;
    std::unique_ptr<HIDThermal> hid_;
    std::unique_ptr<SMCReader> smc_;
    std::optional<std::string> model_;
    std::optional<std::string> chip_;
    // The first sample follows construction at once and shares its reads, so
    // /proc/stat is read once for the levels and the first ticks.
    bool constructionReadsCurrent_ = true;
};

}  // namespace kelvora
