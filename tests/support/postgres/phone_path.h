#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/postgres/private_postgres.h"
#include "support/postgres/test_connection.h"
#include "support/temp_folder.h"

namespace kelvora::testing {

// Seconds since the epoch, as the server keeps them.
using Moment = double;

// The phone path between real processes: kelvora signed in to alice's account
// on the private server, in a home of its own (offscreen, no session bus, so
// secrets go to the private credential file), and kelvora-phone on the same
// account. What the computer did is read from the server as its superuser.
class PhonePath {
public:
    // withNameService: leave the system bus as it is, so kelvora advertises
    // and the phone browses (inside a private network namespace only).
    PhonePath(std::string kelvora, std::string phone, bool withNameService);

    PrivatePostgres& server() const { return server_; }
    std::string account(TestRole role = TestRole::alice) const { return server_.connectionStringWithoutPassword(role); }
    // How kelvora and the phone run: in the home of their own, with `input` on standard input.
    ChildProcess::Options options(const std::string& input = {}) const;

    // The preferences file of kelvora's home, as the user would edit it.
    std::filesystem::path preferencesFile() const;

    // kelvora --cloud-sign-in; true when it signed in.
    bool signIn(TestRole role = TestRole::alice) const;
    // kelvora --cloud-sign-out; true when it signed out.
    bool signOut() const;
    // environment: NAME=value over the home's, such as a recorded machine to replay.
    std::unique_ptr<ChildProcess> startKelvora(const std::vector<std::string>& environment = {}) const;

    struct Computer {
        std::unique_ptr<ChildProcess> kelvora;
        std::string macID;  // empty when it made no first upload within 30 seconds
    };
    // kelvora, signed in, once it has made its first upload and the viewer
    // check before that upload is 2 seconds past: a push sooner after a check
    // is not looked at, so a phone starting earlier would go unseen.
    Computer startComputer(const std::vector<std::string>& environment = {}) const;
    // kelvora-phone cloud watch, renewing for `seconds` at a time; given the
    // computer's address when there is no name service.
    std::unique_ptr<ChildProcess> startPhone(const std::string& macID, int seconds,
                                             std::optional<uint16_t> port = std::nullopt,
                                             std::optional<int> count = std::nullopt) const;

    // The one status record's name, once there is one.
    std::optional<std::string> statusRecord(TestRole owner = TestRole::alice) const;
    std::optional<Moment> modifiedAt(const std::string& record, TestRole owner = TestRole::alice) const;
    // The viewer's "until" as it was written.
    std::optional<Moment> viewerUntil(const std::string& macID, TestRole owner = TestRole::alice) const;
    // The viewer record as the phone writes it, "until" the interval (SQL text) from now.
    void writeViewer(const std::string& macID, const std::string& interval, TestRole owner = TestRole::alice) const;
    // The connections the role has open on the server.
    int connectionsOf(TestRole role) const;
    Moment serverNow() const;
    // The first upload of the status record after `after`, waiting at most `timeout`.
    std::optional<Moment> nextUpload(const std::string& macID, Moment after, std::chrono::milliseconds timeout,
                                     std::chrono::milliseconds every = std::chrono::milliseconds(50),
                                     TestRole owner = TestRole::alice) const;
    // The superuser's connection again (after the server was restarted).
    void reconnect();

    TestResult sql(const std::string& statement, const std::vector<std::string>& parameters = {}) const {
        return admin_->exec(statement, parameters);
    }

private:
    std::string kelvora_;
    std::string phone_;
    bool withNameService_;
    PrivatePostgres& server_;
    std::unique_ptr<TestConnection> admin_;
    TempFolder home_;
};

// The TCP ports a process listens on.
std::set<uint16_t> listeningPorts(pid_t pid);
// The one port a process listens on, if exactly one.
std::optional<uint16_t> onlyListeningPort(pid_t pid);

// Polls until the condition holds or the time is up.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

// The snapshot dates of the payloads the phone printed, one per line.
std::vector<std::string> payloadDates(const std::string& phoneOutput);

}  // namespace kelvora::testing
