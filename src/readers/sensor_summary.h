#pragma once

#include <string>
#include <vector>

#include "model/mac_snapshot.h"
#include "readers/sensor_reading.h"

namespace kelvora {

// The group a sensor belongs to, by its source's naming rule.
SensorGroup classify(const std::string& name, TempSource source);

// Condenses readings into the temperature summary of a snapshot.
TemperatureSummary summarize(const std::vector<SensorReading>& readings);

}  // namespace kelvora
