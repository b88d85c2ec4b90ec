#pragma once

#include <map>
#include <memory>
#include <optional>

#include "platform/linux/applesmc_keys.h"
#include "platform/smc_connection.h"

namespace kelvora::platform {

// The SMC exchange served by the applesmc key interface. Keys are found by
// name through one walk of the driver's index, made when first needed.
class AppleSMCConnection final : public SMCConnection {
public:
    explicit AppleSMCConnection(std::unique_ptr<AppleSMCKeys> keys) : keys_(std::move(keys)) {}

    bool callStructMethod(uint32_t selector, const SMCCallBlock& input, SMCCallBlock& output) override;

private:
    std::optional<uint32_t> indexOf(uint32_t code);
    bool answerKeyCount(const SMCCallBlock& input, SMCCallBlock& output);

    std::unique_ptr<AppleSMCKeys> keys_;
    std::map<uint32_t, uint32_t> indices_;
    bool indexed_ = false;
};

}  // namespace kelvora::platform
