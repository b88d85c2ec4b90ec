#pragma once

#include <cstdint>
#include <memory>

#include "platform/smc_call_block.h"

namespace kelvora::platform {

// An open user-client connection to the SMC; closed when destroyed.
class SMCConnection {
public:
    virtual ~SMCConnection() = default;

    static constexpr uint32_t structMethodSelector = 2;

    // One exchange: false when the call itself fails (the result byte is the caller's to check).
    virtual bool callStructMethod(uint32_t selector, const SMCCallBlock& input, SMCCallBlock& output) = 0;
};

// Finds the "AppleSMC" service and opens a connection of type 0 to it.
class SMCService {
public:
    virtual ~SMCService() = default;

    // Null when there is no service or the open is refused.
    virtual std::unique_ptr<SMCConnection> open() = 0;
};

}  // namespace kelvora::platform
