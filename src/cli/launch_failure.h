#pragma once

#include <string_view>

namespace kelvora {

// The exit status of a start that stopped on an error: the dump, the rendering
// and the schema end with 0 in every outcome; a normal start says why on one
// line of standard error and ends with 1.
int exitAfterFailure(int argc, char** argv, std::string_view reason) noexcept;

}  // namespace kelvora
