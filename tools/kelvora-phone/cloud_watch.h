#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "tools/kelvora-phone/phone_cloud.h"

namespace kelvora {

// The phone watching a computer as a phone does: it keeps the viewer record
// ahead of now, so that the computer goes live, and reads its payloads over
// the LAN link, connecting again whenever the connection fails or drops.
struct CloudWatch {
    struct Address {
        std::string host;
        std::string port;
    };
    struct Options {
        std::string macID;
        std::chrono::seconds viewFor{30};  // "until" = now + this, renewed at half of it
        std::optional<long> count;         // payloads to end after
        std::optional<Address> address;    // else found by its advertised name, the macID
    };

    // Waits before connecting again grow from the first to the last.
    static constexpr std::chrono::seconds firstRetry{1};
    static constexpr std::chrono::seconds lastRetry{8};

    CloudWatch() = delete;

    // Prints one line per payload on standard output and each failure on
    // standard error, until count payloads have come, stopDescriptor becomes
    // readable (0) or the computer's status record is gone (1). Then it stops
    // renewing and leaves "until" to lapse.
    static int run(PhoneCloud& cloud, const Options& options, int stopDescriptor);
};

}  // namespace kelvora
