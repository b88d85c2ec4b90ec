#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/wire/symmetric_key.h"
#include "support/silent_listener.h"

namespace kelvora::testing {

// Whether what the server learns opens a box sealed with the account key:
// the server password taken as a key itself, or as the password to derive
// one from for the role.
bool serverPasswordOpensSealedFields(const std::string& serverPassword, const SymmetricKey& accountKey,
                                     const std::string& roleName);

// An impostor PostgreSQL server on 127.0.0.1 at a free port that speaks just
// enough of the protocol to learn what a client logs in with: it declines
// SSL and GSS encryption, answers every startup message with
// AuthenticationCleartextPassword, keeps what the PasswordMessage carries and
// refuses the login (28P01). Serves on a thread of its own until it goes.
class CleartextPasswordServer {
public:
    CleartextPasswordServer();
    ~CleartextPasswordServer();
    CleartextPasswordServer(const CleartextPasswordServer&) = delete;
    CleartextPasswordServer& operator=(const CleartextPasswordServer&) = delete;

    uint16_t port() const { return listener_.port(); }
    // Its address, database "kelvora", as the given role, without a password.
    std::string connectionString(const std::string& roleName) const;
    // The passwords clients sent, in the order they came.
    std::vector<std::string> passwords() const;

private:
    void serve();
    void answer(int client);

    const SilentListener listener_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> passwords_;
    std::thread thread_;
};

}  // namespace kelvora::testing
