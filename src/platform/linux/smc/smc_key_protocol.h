#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/smc_connection.h"

namespace kelvora::platform {

// The SMC's exchange over a source of keys: key at index (8), key info (9)
// and read (5) are each answered by one question to the source. A question
// without an answer gives the SMC's failure result, as an unknown key does.
class SMCKeyProtocol : public SMCConnection {
public:
    struct Info {
        uint32_t size = 0;
        uint32_t type = 0;  // four-character code
    };

    bool callStructMethod(uint32_t selector, const SMCCallBlock& input, SMCCallBlock& output) final;

protected:
    virtual std::optional<uint32_t> keyAt(uint32_t index) = 0;
    virtual std::optional<Info> info(uint32_t key) = 0;
    virtual std::optional<std::vector<uint8_t>> read(uint32_t key) = 0;
};

}  // namespace kelvora::platform
