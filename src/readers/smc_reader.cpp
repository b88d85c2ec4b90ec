/*
 * Queries the SMC by filling a call block, sending it and decoding the reply. Reading a value
 * takes up to two calls: keyInfo learns the key's size and type, then readValue requests the bytes
 * and passes them to decodeValue. Temperature reads depend on a list of keys built by one walk
 * over the controller's index, while fans and power go straight to fixed key names. A failed call
 * ends as nullopt, a zero count or a reading left out of the result.
 */
#include "readers/smc_reader.h"

#include <algorithm>
#include <cmath>

#include "platform/four_char_code.h"
#include "readers/sensor_summary.h"
#include "readers/smc_value.h"

namespace kelvora {

using platform::fourCharCode;
using platform::fourCharString;
using platform::SMCCallBlock;

SMCReader::SMCReader(std::unique_ptr<platform::SMCConnection> conn) : conn_(std::move(conn)) {}

// The null check here is what lets callSMC dereference conn_ without one. The constructor is
// private, so std::make_unique could not reach it.
std::unique_ptr<SMCReader> SMCReader::create(platform::SMCService& service) {
    auto conn = service.open();
    if (!conn) return nullptr;
    return std::unique_ptr<SMCReader>(new SMCReader(std::move(conn)));
}

// A call can fail in two ways: the call itself does not go through, or it does and the reply
// carries a nonzero result code. Both become nullopt.
std::optional<SMCCallBlock> SMCReader::callSMC(const SMCCallBlock& input) {
    SMCCallBlock output;
    if (!conn_->callStructMethod(platform::SMCConnection::structMethodSelector, input, output)) return std::nullopt;
    if (output.result() != 0) return std::nullopt;
    return output;
}

// A key's size and type are treated as fixed for the reader's lifetime: once cached, they are not
// asked for again. A reported size of zero counts as a failure.
std::optional<SMCReader::KeyInfo> SMCReader::keyInfo(uint32_t code) {
    if (auto it = infoCache_.find(code); it != infoCache_.end()) return it->second;
    SMCCallBlock input;
    input.setKey(code);
    input.setCommand(SMCCallBlock::keyInfo);
    auto output = callSMC(input);
    // Failures are not cached: the key is asked about again next time.
    if (!output || output->dataSize() == 0) return std::nullopt;
    KeyInfo info{output->dataSize(), fourCharString(output->dataType())};
    infoCache_.emplace(code, info);
    return info;
}

std::optional<std::string> SMCReader::keyName(uint32_t index) {
    SMCCallBlock input;
    input.setCommand(SMCCallBlock::keyAtIndex);
    input.setIndex(index);
    auto output = callSMC(input);
    if (!output) return std::nullopt;
    return fourCharString(output->key());
}

std::optional<double> SMCReader::readValue(const std::string& key) {
    const uint32_t code = fourCharCode(key);
    auto info = keyInfo(code);
    if (!info) return std::nullopt;
    SMCCallBlock input;
    input.setKey(code);
    input.setDataSize(info->size);
    input.setCommand(SMCCallBlock::readValue);
    auto output = callSMC(input);
    if (!output) return std::nullopt;
    // The size comes from the controller and may exceed the block's byte array, so the copy is
    // capped at the array's length.
    const size_t length = std::min<size_t>(info->size, SMCCallBlock::bytesLength);
    return decodeValue(info->type, std::vector<uint8_t>(output->bytes(), output->bytes() + length));
}

uint32_t SMCReader::readCount(const std::string& key) {
    auto v = readValue(key);
    // The range check has to come before the cast, because converting a double that does not fit
    // in uint32_t is undefined behaviour. The upper bound is 2^32, and a fraction is cut off, so
    // 2.9 becomes 2.
    if (!v || !std::isfinite(*v) || *v < 0 || *v >= 4294967296.0) return 0;
    return static_cast<uint32_t>(*v);
}

void SMCReader::enumerateTemperatureKeys() {
    if (keysEnumerated_) return;
    keysEnumerated_ = true;  // first, so a failed walk is never repeated
    const uint32_t count = readCount("#KEY");
    for (uint32_t i = 0; i < count; ++i) {
        auto name = keyName(i);
        if (!name || name->front() != 'T') continue;
        // Asking for the type here also fills infoCache_, so later reads of the kept keys need a
        // single call each.
        auto info = keyInfo(fourCharCode(*name));
        if (info && (info->type == "flt " || info->type == "sp78")) temperatureKeys_.push_back(*name);
    }
}

std::vector<SensorReading> SMCReader::read(const std::vector<std::string>& keys) {
    std::vector<SensorReading> readings;
    for (const auto& key : keys)
        if (auto v = readValue(key)) readings.push_back({key, *v, TempSource::smc});
    return readings;
}

// When all is set, includeGPU has no effect and keys of every group are read. Otherwise the CPU
// keys are read, plus the GPU keys on request.
std::vector<SensorReading> SMCReader::readTemperatures(bool all, bool includeGPU) {
    enumerateTemperatureKeys();
    if (all) return read(temperatureKeys_);
    std::vector<std::string> selected;
    for (const auto& key : temperatureKeys_) {
        const SensorGroup group = classify(key, TempSource::smc);
        if (group == SensorGroup::cpu || (includeGPU && group == SensorGroup::gpu)) selected.push_back(key);
    }
    return read(selected);
}

std::vector<SensorReading> SMCReader::readAllTemperatures() { return readTemperatures(true, false); }

SMCReader::Fans SMCReader::readFans() {
    Fans result;
    result.count = readCount("FNum");
    // Fan 0 is read from "F0Ac" and "F0Mx". A fan without a readable speed is skipped, so fans can
    // be shorter than count and a position in it need not be the fan's index; a missing "Mx" value
    // still lets the fan in.
    for (int64_t i = 0; i < result.count; ++i) {
        const std::string index = std::to_string(i);
        auto rpm = readValue("F" + index + "Ac");
        if (!rpm) continue;
        result.fans.push_back({*rpm, readValue("F" + index + "Mx")});
    }
    return result;
}

std::optional<double> SMCReader::readPower() {
    auto watts = readValue("PSTR");
    // Written as a negated range so that NaN, which fails both comparisons, would be rejected too.
    // Zero is accepted, 1000 is not.
    if (!watts || !(*watts >= 0 && *watts < 1000)) return std::nullopt;
    return watts;
}

}  // namespace kelvora
