/*
 * Sends each call on a secret to the keyring when one answers, and otherwise to the private files
 * or nowhere. The public methods take the mutex, then call keyring() and act on its result: a
 * store to use, or null, where keyringSilent_ tells a stalled keyring from none at all. keyring()
 * and moveFromFiles count on the caller holding the mutex, which cannot be locked twice.
 */
#include "platform/linux/desktop/session_credential_store.h"

#include "platform/diagnostics.h"
#include "platform/linux/desktop/private_file_credential_store.h"
#include "platform/linux/desktop/secret_service_credential_store.h"

namespace kelvora::platform {

namespace {

// The bus daemon answers at once; a start under way takes longer than this.
constexpr std::chrono::milliseconds presenceDeadline{1000};

}  // namespace

SessionCredentialStore::SessionCredentialStore(const std::filesystem::path& fileFolder)
    : SessionCredentialStore(
          std::make_unique<PrivateFileCredentialStore>(fileFolder),
          []() -> std::unique_ptr<CredentialStore> { return SecretServiceCredentialStore::connect(); },
          [] { return SecretServiceCredentialStore::presentOnBus(presenceDeadline); }) {}

SessionCredentialStore::SessionCredentialStore(std::unique_ptr<CredentialStore> files, KeyringConnector connect,
                                               KeyringPresence present, std::chrono::milliseconds retrySpacing)
    : files_(std::move(files)),
      connect_(std::move(connect)),
      present_(std::move(present)),
      retrySpacing_(retrySpacing) {}

SessionCredentialStore::~SessionCredentialStore() = default;

CredentialStore* SessionCredentialStore::keyring() {
    if (keyring_) return keyring_.get();
    const auto now = std::chrono::steady_clock::now();
    if (lastAttempt_ && now - *lastAttempt_ < retrySpacing_) return nullptr;
    // Set before connecting, so the connect's own time counts towards the spacing: with 10 s, an
    // attempt at 0 s that fails at 5 s can be repeated from 10 s on.
    lastAttempt_ = now;
    keyring_ = connect_();
    // Asked only after a failed connect and kept until the next attempt, so calls within the
    // spacing act on the last answer.
    keyringSilent_ = !keyring_ && present_();
    return keyring_.get();
}

CredentialRead SessionCredentialStore::moveFromFiles(CredentialStore& keyring, const std::string& name) {
    CredentialRead kept = files_->read(name);
    if (!kept.found()) return {};
    // Kept while no keyring answered; the keyring holds it from now on. Should
    // it refuse, the file stays, so nothing is lost.
    if (keyring.write(name, kept.value)) files_->remove(name);
    return kept;
}

CredentialRead SessionCredentialStore::read(const std::string& name) {
    const std::lock_guard lock(mutex_);
    if (CredentialStore* answering = keyring()) {
        CredentialRead held = answering->read(name);
        // Only absent leads on to the files: an item in a locked keyring is unavailable, and a
        // file copy must not stand in for it.
        if (held.outcome != CredentialRead::Outcome::absent) return held;
        return moveFromFiles(*answering, name);
    }
    if (keyringSilent_) return {CredentialRead::Outcome::unavailable, {}};
    return files_->read(name);
}

bool SessionCredentialStore::write(const std::string& name, const std::vector<uint8_t>& value) {
    const std::lock_guard lock(mutex_);
    if (CredentialStore* answering = keyring()) {
        if (!answering->write(name, value)) return false;
        // An older copy in the files would only mislead a later run.
        files_->remove(name);
        return true;
    }
    if (keyringSilent_) {
        diagnostics::report(DiagnosticArea::platform, [] {
            return std::string(
                "credentials: a keyring is on the session bus but does not answer, so nothing is "
                "kept anywhere: try again once it answers (restart it if it hangs)");
        });
        return false;
    }
    return files_->write(name, value);
}

bool SessionCredentialStore::remove(const std::string& name) {
    const std::lock_guard lock(mutex_);
    if (CredentialStore* answering = keyring()) {
        const bool fromKeyring = answering->remove(name);
        // The files come first in the condition so that they are cleared even when the keyring
        // fails; a copy left there could be moved back into the keyring by a later read.
        return files_->remove(name) && fromKeyring;
    }
    if (keyringSilent_) return false;
    return files_->remove(name);
}

}  // namespace kelvora::platform
