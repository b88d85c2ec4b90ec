#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// An SMC value's raw bytes decoded by its four-character type: "flt ", the
// integer types and the sp/fp fixed-point family. None for an unknown type,
// too few bytes, or a float that is not finite.
std::optional<double> decodeValue(const std::string& type, const std::vector<uint8_t>& bytes);

}  // namespace kelvora
