#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/credential_store.h"

namespace kelvora {

// A store whose items all carry a prefix before their name, so that two
// programs of one user keep their secrets of the same name apart.
class PrefixedCredentialStore final : public platform::CredentialStore {
public:
    PrefixedCredentialStore(std::shared_ptr<platform::CredentialStore> store, std::string prefix)
        : store_(std::move(store)), prefix_(std::move(prefix)) {}

    platform::CredentialRead read(const std::string& name) override { return store_->read(prefix_ + name); }
    bool write(const std::string& name, const std::vector<uint8_t>& value) override {
        return store_->write(prefix_ + name, value);
    }
    bool remove(const std::string& name) override { return store_->remove(prefix_ + name); }

private:
    std::shared_ptr<platform::CredentialStore> store_;
    std::string prefix_;
};

}  // namespace kelvora
