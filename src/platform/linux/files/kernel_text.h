#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Strict readers for the values kernel files hold. Anything that is not
// exactly the expected form gives no value, so garbage never becomes a figure.
namespace kelvora::platform::kernel_text {

// Without leading and trailing white space (and the NULs device-tree strings end with).
std::string_view trim(std::string_view text);

// A whole (trimmed) decimal integer, optionally signed.
std::optional<int64_t> parseInteger(std::string_view text);

// A whole (trimmed) decimal number such as "12.50"; independent of the locale.
std::optional<double> parseDecimal(std::string_view text);

// A CPU list such as "0-3,8,10-11"; absent when malformed or empty.
std::optional<std::vector<unsigned>> parseCPUList(std::string_view text);

// Splits off the next line (without its line feed) from text.
std::string_view nextLine(std::string_view& text);

// Splits off the next run of non-blank characters from text, or empty at the end.
std::string_view nextField(std::string_view& text);

}  // namespace kelvora::platform::kernel_text
