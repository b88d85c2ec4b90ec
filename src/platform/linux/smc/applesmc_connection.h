#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/smc/applesmc_keys.h"
#include "platform/linux/smc/smc_key_protocol.h"

namespace kelvora::platform {

// The SMC exchange served by the applesmc key interface. The driver's index is
// walked once, when the connection opens: a key is then found by name, and a
// sample reads only the keys it asks for.
class AppleSMCConnection final : public SMCKeyProtocol {
public:
    explicit AppleSMCConnection(std::unique_ptr<AppleSMCKeys> keys);

protected:
    std::optional<uint32_t> keyAt(uint32_t index) override;
    std::optional<Info> info(uint32_t key) override;
    std::optional<std::vector<uint8_t>> read(uint32_t key) override;

private:
    std::optional<uint32_t> indexOf(uint32_t key) const;

    std::unique_ptr<AppleSMCKeys> keys_;
    std::optional<uint32_t> count_;
    std::vector<std::optional<uint32_t>> names_;  // by index; absent where the index did not answer
    std::map<uint32_t, uint32_t> indices_;        // the first index of each name
};

}  // namespace kelvora::platform
