#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvora::platform {

// What reading an item found.
struct CredentialRead {
    enum class Outcome {
        found,        // value holds the item's bytes
        absent,       // no item of that name
        refused,      // something is there but is not kept privately (others may read it,
                      // or it is not a plain item); it is not used
        unavailable,  // the store could not be reached, is locked, or did not answer in time
    };
    Outcome outcome = Outcome::absent;
    std::vector<uint8_t> value;  // when found

    bool found() const { return outcome == Outcome::found; }
};

// The user's secure store of secrets (the login keyring): items of bytes
// under a name. What it holds is never written anywhere in clear.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    virtual CredentialRead read(const std::string& name) = 0;
    // Each answers whether the store now holds what was asked: the item
    // replaced, or no item of that name.
    virtual bool write(const std::string& name, const std::vector<uint8_t>& value) = 0;
    virtual bool remove(const std::string& name) = 0;
};

// The process's store of secrets: the desktop's keyring whenever one answers
// on the session bus, otherwise files only the user can read.
std::shared_ptr<CredentialStore> systemCredentialStore();

}  // namespace kelvora::platform
