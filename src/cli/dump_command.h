#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "core/collector.h"
#include "model/mac_snapshot.h"

namespace kelvora {

// The headless dump: two full samples one second apart, printed as JSON.
class DumpCommand {
public:
    struct Output {
        MacSnapshot snapshot;
        std::optional<std::map<std::string, double>> rawSensors;
    };

    // Samples with the collector and writes the text to out. Never fails.
    static void run(bool raw, Collector& collector, std::ostream& out);

    // Pretty-printed, keys sorted at every level; absent when a number is not
    // finite or a text is not valid UTF-8.
    static std::optional<std::string> encode(const MacSnapshot& snapshot);
    static std::optional<std::string> encode(const Output& output);
};

}  // namespace kelvora
