#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// The status record's "alerts" as lines for the terminal: "alerts: none",
// one "alert: RULE VALUE (threshold THRESHOLD) since DATE" for each, "alerts:
// -" from a computer that sends none, "alerts: (unreadable)" for anything but
// a list of them. Every text from the record is escaped.
std::vector<std::string> alertLines(const std::optional<std::string>& alerts);

}  // namespace kelvora
