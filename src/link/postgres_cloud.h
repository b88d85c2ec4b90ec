#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/serial_executor.h"
#include "link/cloud_account.h"
#include "link/mac_link_cloud.h"
#include "link/own_cloud_sessions.h"

namespace kelvora {

// The cloud on a PostgreSQL server. Each operation reads the account on the
// calling (main) thread, then runs on this cloud's one worker thread: the
// blocking libpq calls, the key derivation and the sealing never hold up the
// main thread. Operations run one after another in the order they were asked;
// each ends within the operation timeout, with a network failure (code 4)
// when the server stops answering. The worker keeps one connection and the
// account key, derived once per account and held in memory only.
class PostgresCloud final : public MacLinkCloud {
public:
    using AccountSource = std::function<CloudAccount::Read()>;

    static constexpr std::chrono::milliseconds productionTimeout{30'000};

    // ownSessions: where its connections are entered while open, shared with
    // the push channel that must not take their changes for another session's.
    PostgresCloud(bool available, AccountSource account, std::chrono::milliseconds timeout = productionTimeout,
                  std::shared_ptr<OwnCloudSessions> ownSessions = std::make_shared<OwnCloudSessions>());
    ~PostgresCloud() override;

    // False under a test host (the variable "XCTestConfigurationFilePath" is
    // set) or with the exact argument "-noCloud".
    static bool availableFor(const std::vector<std::string>& arguments, bool underTestHost);

    bool isAvailable() const override { return available_; }
    void checkAccount(Done done) override;
    void createZone(Done done) override;
    void saveSubscription(Done done) override;
    void fetchViewerUntil(const std::string& macID, ViewerDone done) override;
    void saveStatus(const Status& status, Done done) override;
    void deleteRecord(const std::string& recordName, Done done) override;

    class Session;

private:
    void run(std::function<void(Session&, std::chrono::steady_clock::time_point)> work, Done done);

    const bool available_;
    AccountSource account_;
    const std::chrono::milliseconds timeout_;
    std::shared_ptr<Session> session_;  // the worker's alone
    SerialExecutor worker_;             // last: joined before the rest goes
};

}  // namespace kelvora
