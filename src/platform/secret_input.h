#pragma once

#include <optional>
#include <string>

namespace kelvora::platform {

// One line of standard input, without its line end, not echoed while it is
// typed on a terminal. None at the end of input with nothing read.
std::optional<std::string> readSecretLine();

}  // namespace kelvora::platform
