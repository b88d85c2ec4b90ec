#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "link/wire/mac_payload.h"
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
    // While no payload has come over the LAN for lanSilence, the status record
    // is read every recordPeriod and handed on; a LAN link silent that long is
    // given up and made again.
    struct Fallback {
        std::chrono::milliseconds lanSilence;
        std::chrono::milliseconds recordPeriod;
    };
    struct Options {
        std::string macID;
        std::chrono::seconds viewFor{30};  // "until" = now + this, renewed as renewalPeriod says
        std::optional<long> count;         // payloads to end after
        std::optional<Address> address;    // else found by its advertised name, the macID
        std::optional<Fallback> fallback;  // else the LAN link only
    };

    // Where what the watch sees goes, on the watch's thread. The defaults
    // print as the command line does.
    struct Sink {
        std::function<void(const MacPayload&)> payload;
        std::function<void(const std::string&)> failure;
        std::function<void(const PhoneCloud::Status&)> record;
    };
    static Sink printing();

    // Waits before connecting again grow from the first to the last.
    static constexpr std::chrono::seconds firstRetry{1};
    static constexpr std::chrono::seconds lastRetry{8};

    // The computer counts an "until" as at most 15 minutes from when it first
    // reads it; renewing this often keeps a long watch going on it.
    static constexpr std::chrono::minutes longestRenewal{5};
    // "until" is written anew at half the period, and at least every longestRenewal.
    static constexpr std::chrono::milliseconds renewalPeriod(std::chrono::seconds viewFor) {
        return std::min<std::chrono::milliseconds>(std::chrono::milliseconds(viewFor) / 2, longestRenewal);
    }

    CloudWatch() = delete;

    // Hands on each payload and failure (printing: one line per payload on
    // standard output, each failure on standard error), until count payloads have come, stopDescriptor becomes
    // readable (0) or the computer's status record is gone (1). Then it stops
    // renewing and leaves "until" to lapse.
    static int run(PhoneCloud& cloud, const Options& options, int stopDescriptor, const Sink& sink = printing());
};

}  // namespace kelvora
