#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "readers/process_table.h"

namespace kelvora {

// The headless list of the busiest and largest processes: two reads one
// second apart, printed as JSON {"cpu": [{"pid", "name", "cpu"}], "memory":
// [{"pid", "name", "bytes"}]}, most first, cpu in cores.
class ProcessesCommand {
public:
    using Wait = std::function<void(std::chrono::milliseconds)>;

    // Reads with the table and writes the text to out. Never fails.
    static void run(ProcessTable& table, std::ostream& out, const Wait& wait);

    static std::string encode(const TopProcesses& top);
};

}  // namespace kelvora
