/*
 * Turns the JSON text of a record's alerts into lines ready to print. alertLines parses the text
 * and hands each array entry to line, which has figure format the value and the threshold. An
 * entry of the wrong shape becomes a line of its own, so one bad alert does not hide the others.
 */
#include "tools/kelvora-phone/alert_lines.h"

#include <nlohmann/json.hpp>

#include "platform/utf8_text.h"

namespace kelvora {

namespace {

// A number as the computer sent it, or the one word memory pressure uses.
std::optional<std::string> figure(const nlohmann::json& value) {
    if (value.is_number()) return value.dump();
    if (value.is_string()) return platform::escapeForTerminal(value.get<std::string>());
    return std::nullopt;
}

std::optional<std::string> line(const nlohmann::json& alert) {
    if (!alert.is_object()) return std::nullopt;
    const auto rule = alert.find("rule"), since = alert.find("since");
    if (rule == alert.end() || !rule->is_string() || since == alert.end() || !since->is_string()) return std::nullopt;
    // A missing key becomes JSON null, which figure turns down, so both must be present.
    const auto value = figure(alert.value("value", nlohmann::json())),
               threshold = figure(alert.value("threshold", nlohmann::json()));
    if (!value || !threshold) return std::nullopt;
    return "alert: " + platform::escapeForTerminal(rule->get<std::string>()) + " " + *value + " (threshold " +
           *threshold + ") since " + platform::escapeForTerminal(since->get<std::string>());
}

}  // namespace

std::vector<std::string> alertLines(const std::optional<std::string>& alerts) {
    if (!alerts) return {"alerts: -"};
    // Parsing without exceptions: malformed text gives a discarded value, which is no array.
    const nlohmann::json list = nlohmann::json::parse(*alerts, nullptr, false);
    if (!list.is_array()) return {"alerts: (unreadable)"};
    if (list.empty()) return {"alerts: none"};
    std::vector<std::string> lines;
    for (const nlohmann::json& alert : list) lines.push_back(line(alert).value_or("alert: (unreadable)"));
    return lines;
}

}  // namespace kelvora
