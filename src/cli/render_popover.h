#pragma once

#include <string>

namespace kelvora {

// Starts a store with the popover open, lets it sample for 7 seconds, lays
// the popover out at its natural size in a borderless window, waits a second,
// captures it and writes a PNG to path. Without a display it draws on the
// offscreen platform. A file that cannot be written is named on standard
// error with the reason, on one line. Returns the process's exit status, 0 in
// every outcome.
int renderPopover(int argc, char** argv, const std::string& path, bool dark);

}  // namespace kelvora
