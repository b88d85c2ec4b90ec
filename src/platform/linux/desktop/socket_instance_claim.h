#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/desktop/instance_claim.h"

class QLocalServer;
class QLocalSocket;

namespace kelvora::platform {

// The instance as a lock and a socket in a folder of the user's own (owned by
// the user, not a link, writable by no one else; closed to mode 0700, made so
// when missing); any other folder is not used. The holder keeps
// "instance.lock" locked (flock) for its life, so of two starts at once one
// gets it and a crashed holder leaves no claim behind, and listens on
// "instance.socket" (mode 0600). It answers "open\n" with "ok\n" and then
// tells of the request, but only to a peer of the accepted user (SO_PEERCRED).
class SocketInstanceClaim final : public InstanceClaim {
    Q_OBJECT

public:
    // acceptedUser: the user whose requests count, this process's own by default.
    explicit SocketInstanceClaim(std::filesystem::path folder, uid_t acceptedUser = ::geteuid());
    ~SocketInstanceClaim() override;

    std::filesystem::path socketPath() const { return folder_ / "instance.socket"; }

private:
    bool safeFolder();
    bool listen();
    bool askHolder() const;
    void serve(QLocalSocket* peer);

    std::filesystem::path folder_;
    uid_t acceptedUser_;
    int lock_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace kelvora::platform
