#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/mac_snapshot.h"

namespace kelvora {

// The values of the settings window's about rows.

// "1.2（34）"; a part that is missing shows as "?".
std::string versionText(std::string_view version, std::string_view buildNumber);
// The version of this build.
std::string buildVersionText();

// "CPU:SMC GPU:SMC 電池:HID SSD:HID", or "なし" when no group has a source;
// absent when the snapshot carries no temperatures.
std::optional<std::string> temperatureSourcesText(const MacSnapshot& snapshot);

// "<chip>（<model>）", when the snapshot carries both.
std::optional<std::string> thisMacText(const MacSnapshot& snapshot);

}  // namespace kelvora
