#pragma once

#include <optional>

#include "tools/kelvora-phone/cloud_watch.h"

namespace kelvora {

// The phone side as a touch application: sign in, the account's computers,
// one computer's figures. address: where the computers' LAN links are, when
// they are not found by their advertised names. Returns the exit status.
int runPhoneApp(int argc, char** argv, const std::optional<CloudWatch::Address>& address);

}  // namespace kelvora
