#include "cli/processes_command.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace kelvora {

std::string ProcessesCommand::encode(const TopProcesses& top) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["cpu"] = nlohmann::ordered_json::array();
    for (const auto& process : top.cpu)
        j["cpu"].push_back(
            {{"pid", process.pid}, {"name", process.name}, {"cpu", std::round(process.cpu * 1000) / 1000}});
    j["memory"] = nlohmann::ordered_json::array();
    for (const auto& process : top.memory)
        j["memory"].push_back({{"pid", process.pid}, {"name", process.name}, {"bytes", process.bytes}});
    // Names are shown text already: valid UTF-8, so the dump cannot throw on them.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void ProcessesCommand::run(ProcessTable& table, std::ostream& out, const Wait& wait) {
    // The first read only primes the CPU counters.
    table.sample();
    wait(std::chrono::seconds(1));
    out << encode(table.sample()) << '\n';
    out.flush();
}

}  // namespace kelvora
