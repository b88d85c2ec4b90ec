#include "readers/smc_reader.h"

namespace kelvora {

SMCReader::SMCReader(std::unique_ptr<platform::SMCConnection> conn) : conn_(std::move(conn)) {}

std::unique_ptr<SMCReader> SMCReader::create(platform::SMCService& service) {
    auto conn = service.open();
    if (!conn) return nullptr;
    return std::unique_ptr<SMCReader>(new SMCReader(std::move(conn)));
}

std::vector<SensorReading> SMCReader::readTemperatures(bool, bool) { return {}; }
std::vector<SensorReading> SMCReader::readAllTemperatures() { return {}; }
SMCReader::Fans SMCReader::readFans() { return {}; }
std::optional<double> SMCReader::readPower() { return std::nullopt; }
std::optional<double> SMCReader::readValue(const std::string&) { return std::nullopt; }

}  // namespace kelvora
