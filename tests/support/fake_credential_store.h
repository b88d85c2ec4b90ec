#pragma once

#include <map>

#include "platform/credential_store.h"

namespace kelvora::testing {

// A credential store in memory whose changes succeed unless told to fail; counts what is asked of it.
struct FakeCredentialStore : platform::CredentialStore {
    std::map<std::string, std::vector<uint8_t>> items;
    bool fails = false;          // unreachable: reads unavailable, changes fail
    bool refusesWrites = false;  // reads work, writes fail
    int reads = 0;
    int writes = 0;
    int removals = 0;

    platform::CredentialRead read(const std::string& name) override {
        ++reads;
        if (fails) return {platform::CredentialRead::Outcome::unavailable, {}};
        const auto it = items.find(name);
        if (it == items.end()) return {};
        return {platform::CredentialRead::Outcome::found, it->second};
    }
    bool write(const std::string& name, const std::vector<uint8_t>& value) override {
        ++writes;
        if (fails || refusesWrites) return false;
        items[name] = value;
        return true;
    }
    bool remove(const std::string& name) override {
        ++removals;
        if (fails) return false;
        items.erase(name);
        return true;
    }
};

}  // namespace kelvora::testing
