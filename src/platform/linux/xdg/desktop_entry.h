#pragma once

#include <optional>
#include <string>

// The pieces of the Desktop Entry format that an autostart entry needs.
namespace kelvora::platform::desktop_entry {

// One Exec argument, quoted by the Exec rules (double quotes; \ before " ` $ \;
// %% for a literal %) and then escaped as a string value (\\, \n, \t, \r).
std::string execArgument(const std::string& argument);

// The raw value of key in the [Desktop Entry] group, or absent.
std::optional<std::string> value(const std::string& text, const std::string& key);

}  // namespace kelvora::platform::desktop_entry
