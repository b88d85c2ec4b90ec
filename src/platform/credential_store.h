#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::platform {

// The user's secure store of secrets (the login keyring): items of bytes
// under a name. What it holds is never written anywhere in clear.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Absent when there is no such item or the store cannot be reached.
    virtual std::optional<std::vector<uint8_t>> read(const std::string& name) = 0;
    // Each answers whether the store now holds what was asked: the item
    // replaced, or no item of that name.
    virtual bool write(const std::string& name, const std::vector<uint8_t>& value) = 0;
    virtual bool remove(const std::string& name) = 0;
};

}  // namespace kelvora::platform
