#include "cli/dump_command.h"

#include <chrono>
#include <thread>

#include "model/snapshot_json.h"

namespace kelvora {

namespace {

template <typename Build>
std::optional<std::string> prettyText(Build build) {
    try {
        // nlohmann's objects are ordered maps, so every level comes out sorted by key.
        return build().dump(2);
    } catch (const json::EncodingError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {  // text that is not UTF-8
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> DumpCommand::encode(const MacSnapshot& snapshot) {
    return prettyText([&] { return toJson(snapshot); });
}

std::optional<std::string> DumpCommand::encode(const Output& output) {
    return prettyText([&] {
        nlohmann::json j = nlohmann::json::object();
        j["snapshot"] = toJson(output.snapshot);
        if (output.rawSensors) {
            nlohmann::json raw = nlohmann::json::object();
            for (const auto& [key, value] : *output.rawSensors) raw[key] = json::number(value);
            j["rawSensors"] = std::move(raw);
        }
        return j;
    });
}

void DumpCommand::run(bool raw, Collector& collector, std::ostream& out) {
    // The first sample only primes the CPU and network deltas.
    collector.sample(SampleParts::all).get();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    MacSnapshot snapshot = collector.sample(SampleParts::all).get();

    std::optional<std::string> text;
    if (raw) {
        text = encode(Output{snapshot, collector.rawSensorValues().get()});
    } else {
        text = encode(snapshot);
    }
    if (text) out << *text << '\n';
    out.flush();
}

}  // namespace kelvora
