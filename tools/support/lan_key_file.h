#pragma once

#include <string>

#include "link/wire/symmetric_key.h"

namespace kelvora {

// The LAN key as the tools take it: a file holding the key as 64 hexadecimal
// characters (whitespace around them is ignored), readable by its owner only.
struct LanKeyFile {
    LanKeyFile() = delete;

    // Throws std::runtime_error with a message for the user: unreadable file,
    // mode wider than 0600, or not a 64-character hex key.
    static SymmetricKey read(const std::string& path);
};

}  // namespace kelvora
