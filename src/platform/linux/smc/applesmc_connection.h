#pragma once

#include <map>
#include <memory>
#include <optional>

#include "platform/linux/smc/applesmc_keys.h"
#include "platform/linux/smc/smc_key_protocol.h"

namespace kelvora::platform {

// The SMC exchange served by the applesmc key interface. Keys are found by
// name through one walk of the driver's index, made when first needed.
class AppleSMCConnection final : public SMCKeyProtocol {
public:
    explicit AppleSMCConnection(std::unique_ptr<AppleSMCKeys> keys) : keys_(std::move(keys)) {}

protected:
    std::optional<uint32_t> keyAt(uint32_t index) override;
    std::optional<Info> info(uint32_t key) override;
    std::optional<std::vector<uint8_t>> read(uint32_t key) override;

private:
    std::optional<uint32_t> indexOf(uint32_t key);

    std::unique_ptr<AppleSMCKeys> keys_;
    std::map<uint32_t, uint32_t> indices_;
    bool indexed_ = false;
};

}  // namespace kelvora::platform
