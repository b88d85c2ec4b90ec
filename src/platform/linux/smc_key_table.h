#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/smc_connection.h"

namespace kelvora::platform {

// An SMC made of a list of keys whose values are produced when read: it
// answers key info (9), key at index (8) and read (5) like the real one.
class SMCKeyTable final : public SMCConnection {
public:
    using Read = std::function<std::optional<std::vector<uint8_t>>()>;

    // Keys answer by index in the order they are added.
    void add(const std::string& name, const std::string& type, uint32_t size, Read read);
    size_t size() const { return keys_.size(); }

    bool callStructMethod(uint32_t selector, const SMCCallBlock& input, SMCCallBlock& output) override;

private:
    struct Key {
        uint32_t code;
        uint32_t type;
        uint32_t size;
        Read read;
    };
    const Key* find(uint32_t code) const;

    std::vector<Key> keys_;
};

}  // namespace kelvora::platform
