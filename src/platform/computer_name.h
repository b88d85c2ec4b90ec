#pragma once

#include <string>

namespace kelvora::platform {

// The computer's name as its user knows it: the desktop's pretty host name
// where the system keeps one, else the host name.
std::string computerName();

}  // namespace kelvora::platform
