#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "model/mac_snapshot.h"
#include "model/sample_parts.h"
#include "platform/machine.h"
#include "platform/serial_executor.h"

namespace kelvora {

class CollectorReaders;

// Owns every reader of the machine and turns one request into one snapshot.
// Requests run one at a time, in arrival order, on the collector's own thread.
class Collector {
public:
    using RawSensorValues = std::map<std::string, double>;

    explicit Collector(platform::Machine machine);
    ~Collector();
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    std::future<MacSnapshot> sample(SampleParts parts);
    // done runs on the collector's thread; callers hop to their own context.
    void sample(SampleParts parts, std::function<void(MacSnapshot)> done);

    std::future<RawSensorValues> rawSensorValues();

private:
    std::unique_ptr<CollectorReaders> readers_;  // touched only on executor_
    platform::SerialExecutor executor_;          // declared last: joined before the readers go
};

}  // namespace kelvora
