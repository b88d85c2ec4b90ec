#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/wire/mac_link_frame_decoder.h"
#include "link/wire/mac_payload.h"
#include "link/wire/symmetric_key.h"

namespace kelvora {

// Why a LAN link connection could not be made or went on no longer; the
// message is for the user.
class LanLinkFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The phone's end of one LAN link connection: it connects, sends a fresh
// sealed hello and then reads the computer's payloads.
class LanLinkConnection {
public:
    // A host that accepts nothing within this is given up on.
    static constexpr std::chrono::seconds connectTimeout{5};

    // Throws LanLinkFailure when the host does not resolve, nothing accepts
    // the connection, or the hello cannot be sent.
    LanLinkConnection(const std::string& host, const std::string& port, const SymmetricKey& key);
    ~LanLinkConnection();
    LanLinkConnection(const LanLinkConnection&) = delete;
    LanLinkConnection& operator=(const LanLinkConnection&) = delete;

    // Readable when receive has something to read.
    int descriptor() const { return fd_; }

    // Reads once, waiting for the computer when nothing has come, and answers
    // the payloads that completes (maybe none). Throws LanLinkFailure when the
    // computer closes the connection or sends a frame or payload it cannot read.
    std::vector<MacPayload> receive();

    // How the phone prints a payload: its snapshot date and its number of
    // history points, tab-separated.
    static std::string line(const MacPayload& payload);

private:
    int fd_ = -1;
    SymmetricKey key_;
    MacLinkFrameDecoder decoder_;
    bool receivedAny_ = false;
};

}  // namespace kelvora
