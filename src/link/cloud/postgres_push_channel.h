#pragma once

#include <chrono>
#include <memory>

#include "link/cloud/postgres_cloud.h"
#include "platform/remote_notifications.h"

namespace kelvora {

// The cloud's silent pushes: a long-lived connection of its own that listens
// on the account's channel (kelvora.notification_channel(current_user)), on
// a thread of its own. Registering succeeds once it listens and fails when it
// cannot connect or listen; every notification on the channel is one push,
// except those that the changes of ownSessions (this process's cloud) sent.
// A lost connection is reported as a failure to register (the uploader polls
// meanwhile), and the channel connects again after retryDelay, reporting
// registered once it listens again; a refused login is tried again only
// after the connection age. The account is read on the channel's thread for
// every connection, never kept from an earlier one, and the connection is
// made again at least every PostgresCloud::maximumConnectionAge. TCP
// keepalives notice a server gone without a word within a minute.
class PostgresPushChannel final : public platform::RemoteNotifications {
public:
    static constexpr std::chrono::milliseconds productionRetryDelay{15'000};  // at most four tries a minute

    // ownSessions: none when this process has no cloud of its own.
    explicit PostgresPushChannel(PostgresCloud::AccountSource account,
                                 std::chrono::milliseconds timeout = PostgresCloud::productionTimeout,
                                 std::chrono::milliseconds retryDelay = productionRetryDelay,
                                 std::shared_ptr<const OwnCloudSessions> ownSessions = nullptr);
    ~PostgresPushChannel() override;

    // Told on the channel's thread whenever the server refuses the account's login.
    void onLoginRefused(std::function<void()> handler);

    void registerForRemoteNotifications(Handlers handlers) override;
    void unregisterForRemoteNotifications() override;

    class Listener;

private:
    PostgresCloud::AccountSource account_;
    std::function<void()> loginRefused_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds retryDelay_;
    std::shared_ptr<const OwnCloudSessions> ownSessions_;
    std::shared_ptr<Handlers> handlers_;  // dropped on unregistering, so nothing late reaches them
    std::shared_ptr<Listener> listener_;
};

}  // namespace kelvora
