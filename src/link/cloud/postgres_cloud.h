#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/cloud/cloud_account.h"
#include "link/cloud/mac_link_cloud.h"
#include "link/cloud/own_cloud_sessions.h"
#include "platform/serial_executor.h"

namespace kelvora {

// The cloud on a PostgreSQL server. Each operation runs on this cloud's one
// worker thread, which also asks the account source for the account: the
// credential store, the blocking libpq calls and the sealing never hold up
// the main thread. Operations run one after another in the order they were asked;
// each ends within the operation timeout, with a network failure (code 4)
// when the server stops answering. The worker keeps one connection, logged
// in with the server password, and the account key, both derived once per
// account where the account is read and held in memory only; it connects
// again for another account, at least every maximumConnectionAge, and drops
// both as soon as an operation finds nobody signed in. A login the server
// refuses fails with not authenticated (code 9), the account check with
// notSignedIn.
class PostgresCloud final : public MacLinkCloud {
public:
    // Called on the cloud's own threads, never on the main thread.
    using AccountSource = std::function<CloudAccount::Read()>;

    static constexpr std::chrono::milliseconds productionTimeout{30'000};
    static constexpr std::chrono::minutes maximumConnectionAge{15};

    // ownSessions: where its connections are entered while open, shared with
    // the push channel that must not take their changes for another session's.
    PostgresCloud(bool available, AccountSource account, std::chrono::milliseconds timeout = productionTimeout,
                  std::shared_ptr<OwnCloudSessions> ownSessions = std::make_shared<OwnCloudSessions>(),
                  std::chrono::milliseconds connectionAge = maximumConnectionAge);
    ~PostgresCloud() override;

    // False under a test host (the variable "XCTestConfigurationFilePath" is
    // set) or with the exact argument "-noCloud".
    static bool availableFor(const std::vector<std::string>& arguments, bool underTestHost);

    // Told on the worker thread whenever the server refuses the account's
    // login, so that where it is kept can be read again. Set before the first operation.
    void onLoginRefused(std::function<void()> handler);

    bool isAvailable() const override { return available_; }
    void checkAccount(Done done) override;
    void createZone(Done done) override;
    void saveSubscription(Done done) override;
    void fetchViewerUntil(const std::string& macID, ViewerDone done) override;
    void saveStatus(const Status& status, Done done) override;
    void deleteRecord(const std::string& recordName, Done done) override;
    // Drops the worker's connection and the account key; never fails.
    void closeConnections(Done done) override;

    class Session;

private:
    void run(std::function<void(Session&, std::chrono::steady_clock::time_point)> work, Done done);

    const bool available_;
    AccountSource account_;
    std::function<void()> loginRefused_;
    const std::chrono::milliseconds timeout_;
    std::shared_ptr<Session> session_;  // the worker's alone
    platform::SerialExecutor worker_;   // last: joined before the rest goes
};

}  // namespace kelvora
