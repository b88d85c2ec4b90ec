#include "readers/sensor_summary.h"

namespace kelvora {

SensorGroup classify(const std::string&, TempSource) { return SensorGroup::other; }

TemperatureSummary summarize(const std::vector<SensorReading>&) { return {}; }

}  // namespace kelvora
