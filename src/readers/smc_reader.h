#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/mac_snapshot.h"
#include "platform/smc_connection.h"
#include "readers/sensor_reading.h"

namespace kelvora {

// Temperatures, fans and power from the System Management Controller. Key
// discovery is paid once: the index walk runs on the first temperature read
// and key info is cached per code. Not thread-safe; the collector confines it.
class SMCReader {
public:
    struct Fans {
        int64_t count = 0;
        std::vector<FanReading> fans;
    };

    // Null when the service cannot be found or opened.
    static std::unique_ptr<SMCReader> create(platform::SMCService& service);
    SMCReader(const SMCReader&) = delete;
    SMCReader& operator=(const SMCReader&) = delete;

    std::vector<SensorReading> readTemperatures(bool all, bool includeGPU);
    std::vector<SensorReading> readAllTemperatures();
    Fans readFans();
    std::optional<double> readPower();
    std::optional<double> readValue(const std::string& key);

private:
    struct KeyInfo {
        uint32_t size = 0;
        std::string type;
    };

    explicit SMCReader(std::unique_ptr<platform::SMCConnection> conn);

    std::optional<platform::SMCCallBlock> callSMC(const platform::SMCCallBlock& input);
    std::optional<KeyInfo> keyInfo(uint32_t code);
    std::optional<std::string> keyName(uint32_t index);
    // A count key ("#KEY", "FNum") as a whole number; zero when unreadable or not a sane count.
    uint32_t readCount(const std::string& key);
    void enumerateTemperatureKeys();
    std::vector<SensorReading> read(const std::vector<std::string>& keys);

    std::unique_ptr<platform::SMCConnection> conn_;
    std::map<uint32_t, KeyInfo> infoCache_;
    std::vector<std::string> temperatureKeys_;
    bool keysEnumerated_ = false;
};

}  // namespace kelvora
