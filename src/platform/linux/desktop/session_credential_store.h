#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/credential_store.h"

namespace kelvora::platform {

// The secrets of a session that has a bus: in the desktop's keyring whenever
// one answers there, else in the private files. A keyring that answers only
// later (a slow login, a keyring started after the application) is used from
// then on, and an item the files took meanwhile moves into it when next read.
// While a keyring is on the bus but does not answer, its secrets are
// unavailable and nothing is written anywhere, so no secret lands in the files
// of a session whose keyring is merely slow. A keyring that did not answer is
// asked again at most once per retrySpacing, so a stalled one costs a caller
// its deadline only that often. Any thread; calls run one at a time.
class SessionCredentialStore final : public CredentialStore {
public:
    // The keyring when one answers now, else none.
    using KeyringConnector = std::function<std::unique_ptr<CredentialStore>()>;
    // Whether a keyring runs on the bus (or is being started) although it did not answer.
    using KeyringPresence = std::function<bool()>;

    static constexpr std::chrono::seconds standardRetrySpacing{10};

    // The Secret Service on the session bus, and the files in fileFolder.
    explicit SessionCredentialStore(const std::filesystem::path& fileFolder);
    SessionCredentialStore(std::unique_ptr<CredentialStore> files, KeyringConnector connect, KeyringPresence present,
                           std::chrono::milliseconds retrySpacing = standardRetrySpacing);
    ~SessionCredentialStore() override;

    CredentialRead read(const std::string& name) override;
    bool write(const std::string& name, const std::vector<uint8_t>& value) override;
    bool remove(const std::string& name) override;

private:
    // The keyring, connecting when it is time to ask again; none while it does not answer.
    CredentialStore* keyring();
    CredentialRead moveFromFiles(CredentialStore& keyring, const std::string& name);

    std::mutex mutex_;
    std::unique_ptr<CredentialStore> files_;
    KeyringConnector connect_;
    KeyringPresence present_;
    std::chrono::milliseconds retrySpacing_;
    std::unique_ptr<CredentialStore> keyring_;
    std::optional<std::chrono::steady_clock::time_point> lastAttempt_;
    bool keyringSilent_ = false;  // on the bus at the last attempt, but not answering
};

}  // namespace kelvora::platform
