#pragma once

#include "platform/credential_store.h"

namespace kelvora::platform {

// Where no secure store can be reached: holds nothing and keeps nothing, so a
// secret is never put anywhere less safe instead.
class UnavailableCredentialStore final : public CredentialStore {
public:
    std::optional<std::vector<uint8_t>> read(const std::string&) override { return std::nullopt; }
    bool write(const std::string&, const std::vector<uint8_t>&) override { return false; }
    bool remove(const std::string&) override { return false; }
};

}  // namespace kelvora::platform
