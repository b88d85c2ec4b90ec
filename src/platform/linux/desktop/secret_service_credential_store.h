#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/credential_store.h"

namespace kelvora::platform {

// Secrets in the desktop's keyring, through the Secret Service
// (org.freedesktop.secrets) on the session bus. Each item is stored under
// this application's own schema (the product id + ".mac") with the attribute
// "item" = its name, labelled "kelvora: <name>" for the keyring's manager, in
// the keyring's default collection, its value the bytes as they are
// ("application/octet-stream").
//
// The calls are synchronous and made on the caller's thread: at start-up and
// by the command-line commands, on the main thread. So that they can never
// hang it, each is cancelled when it runs past its deadline, and none asks
// the user anything: a locked keyring is never unlocked from here (no prompt
// ever waits on the screen); its items read as unavailable and nothing is
// written into it.
class SecretServiceCredentialStore final : public CredentialStore {
public:
    static constexpr std::chrono::milliseconds standardDeadline{5000};

    // The Secret Service on the session bus (found as GLib finds it), when
    // one answers there within the deadline; otherwise none.
    static std::unique_ptr<SecretServiceCredentialStore> connect(std::chrono::milliseconds deadline = standardDeadline);
    // Whether a Secret Service runs on the session bus, or is being started
    // there, as the bus itself tells within the deadline (one that the bus
    // cannot start, or a bus that does not answer, is none).
    static bool presentOnBus(std::chrono::milliseconds deadline);

    ~SecretServiceCredentialStore() override;
    SecretServiceCredentialStore(const SecretServiceCredentialStore&) = delete;
    SecretServiceCredentialStore& operator=(const SecretServiceCredentialStore&) = delete;

    CredentialRead read(const std::string& name) override;
    bool write(const std::string& name, const std::vector<uint8_t>& value) override;
    bool remove(const std::string& name) override;

private:
    struct Service;
    SecretServiceCredentialStore(std::unique_ptr<Service> service, std::chrono::milliseconds deadline);

    std::unique_ptr<Service> service_;
    std::chrono::milliseconds deadline_;
};

}  // namespace kelvora::platform
