#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/smc/smc_key_protocol.h"

namespace kelvora::platform {

// An SMC made of a list of keys whose values are produced when read.
class SMCKeyTable final : public SMCKeyProtocol {
public:
    using Read = std::function<std::optional<std::vector<uint8_t>>()>;

    // Keys answer by index in the order they are added.
    void add(const std::string& name, const std::string& type, uint32_t size, Read read);

protected:
    std::optional<uint32_t> keyAt(uint32_t index) override;
    std::optional<Info> info(uint32_t key) override;
    std::optional<std::vector<uint8_t>> read(uint32_t key) override;

private:
    struct Key {
        uint32_t code;
        Info info;
        Read read;
    };
    const Key* find(uint32_t code) const;

    std::vector<Key> keys_;
};

}  // namespace kelvora::platform
