#pragma once

#include <optional>
#include <string>

namespace kelvora::platform {

// One line of standard input, without its line end, not echoed while it is
// typed on a terminal, where the prompt (if any) is shown first on standard
// error. None at the end of input with nothing read.
std::optional<std::string> readSecretLine(const std::string& prompt = {});

// Whether standard input is a terminal (someone types the secrets).
bool secretInputIsTerminal();

}  // namespace kelvora::platform
