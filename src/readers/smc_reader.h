#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/mac_snapshot.h"
#include "platform/smc_connection.h"
#include "readers/sensor_reading.h"

namespace kelvora {

// Temperatures, fans and power from the System Management Controller.
class SMCReader {
public:
    struct Fans {
        int64_t count = 0;
        std::vector<FanReading> fans;
    };

    // Null when the service cannot be found or opened.
    static std::unique_ptr<SMCReader> create(platform::SMCService& service);

    std::vector<SensorReading> readTemperatures(bool all, bool includeGPU);
    std::vector<SensorReading> readAllTemperatures();
    Fans readFans();
    std::optional<double> readPower();
    std::optional<double> readValue(const std::string& key);

private:
    explicit SMCReader(std::unique_ptr<platform::SMCConnection> conn);

    std::unique_ptr<platform::SMCConnection> conn_;
};

}  // namespace kelvora
