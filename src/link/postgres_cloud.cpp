/*
 * Runs the link's cloud operations as SQL on one worker thread. Each public operation hands run()
 * a piece of work; run() reads the account, posts a job that opens or reuses the Session's
 * connection and does the work, then posts done to the main thread with the failure, or null on
 * success. Once made, the Session is used only by those jobs, one at a time, so it needs no lock.
 * While a connection is open its server process is entered in the shared OwnCloudSessions, by
 * which the push channel recognises this cloud's own changes.
 */
#include "link/postgres_cloud.h"

#include <algorithm>

#include "link/cloud_error_code.h"
#include "link/mac_link_crypto.h"
#include "link/mac_link_records.h"
#include "link/postgres_records.h"
#include "platform/main_thread.h"

namespace kelvora {

using Deadline = platform::DatabaseConnection::Deadline;

// What the worker keeps between operations.
class PostgresCloud::Session {
public:
    explicit Session(std::shared_ptr<OwnCloudSessions> own) : own_(std::move(own)) {}

    // Connects for the account unless already connected to it. The server
    // gives up a statement soon after the operation has, rather than finish
    // it for nobody; the margin keeps its answer from beating the timeout.
    void open(const platform::DatabaseAccount& account, std::chrono::milliseconds timeout, Deadline deadline) {
        // Connection settings and password must both match: a changed password alone brings a new
        // connection and, with it, a new key.
        if (connection_ && connection_->usable() && account.connection == account_.connection &&
            account.password == account_.password)
            return;
        // The entry goes before the connection whose server process it names. The key goes too, as
        // it came from the old connection's password and role; key() derives the next one on
        // demand.
        entry_.reset();
        connection_.reset();
        key_.reset();
        // If connecting throws, connection_ is still null, so the next open() tries again even
        // though account_ already matches.
        account_ = account;
        connection_ = platform::connectToDatabase(account, deadline);
        // Entered before its first change, which the push channel then passes over.
        entry_.emplace(own_, connection_->serverProcess());
        // The false makes the setting last for the whole database session, so a reused connection
        // keeps it. An operation timeout of 30000 ms gives a server limit of 31000 ms. The same
        // round trip fetches the role name that key() needs.
        const auto role = connection_->query("SELECT current_user, set_config('statement_timeout', $1, false)",
                                             {std::to_string(timeout.count() + 1000)}, deadline);
        role_ = role.at(0).at(0).value_or("");
    }

    // A lost connection leaves the set at once: its server process may come
    // to serve another session, whose changes must wake us.
    void closeIfLost() {
        // key_ may stay behind: with connection_ null, the next open() takes its full path and
        // clears it before any work runs.
        if (connection_ && !connection_->usable()) {
            entry_.reset();
            connection_.reset();
        }
    }

    // Needs a successful open() first; run() sees to that by starting the work only after it.
    platform::DatabaseRows query(const std::string& sql, const std::vector<std::string>& parameters,
                                 Deadline deadline) {
        return connection_->query(sql, parameters, deadline);
    }
    platform::DatabaseConnection& connection() { return *connection_; }

    // The account key; an account without a password has none and counts as signed out.
    const SymmetricKey& key() {
        // Derived at the first call after a connection is opened, then reused. An empty password
        // stores nothing, so a later call on the same connection throws again.
        if (!key_) {
            const std::string password = connection_->password();
            if (password.empty()) throw MacLinkCloudError(MacLinkCloudError::Code::notSignedIn);
            key_ = MacLinkCrypto::deriveAccountKey(password, role_);
        }
        return *key_;
    }

private:
    const std::shared_ptr<OwnCloudSessions> own_;
    platform::DatabaseAccount account_;
    std::unique_ptr<platform::DatabaseConnection> connection_;
    std::optional<OwnCloudSessions::Entry> entry_;  // connection_'s, while it is open
    std::string role_;
    std::optional<SymmetricKey> key_;
};

namespace {

const std::string zoneName = MacLinkRecords::zone;

}  // namespace

PostgresCloud::PostgresCloud(bool available, AccountSource account, std::chrono::milliseconds timeout,
                             std::shared_ptr<OwnCloudSessions> ownSessions)
    : available_(available),
      account_(std::move(account)),
      timeout_(timeout),
      session_(std::make_shared<Session>(std::move(ownSessions))) {}

PostgresCloud::~PostgresCloud() = default;

bool PostgresCloud::availableFor(const std::vector<std::string>& arguments, bool underTestHost) {
    return !underTestHost && std::find(arguments.begin(), arguments.end(), "-noCloud") == arguments.end();
}

// The account is read on the caller's thread and copied into the job, so a later change of account
// affects only operations asked after it. The job shares the Session and copies the timeout, and
// so touches no member of PostgresCloud itself.
void PostgresCloud::run(std::function<void(Session&, Deadline)> work, Done done) {
    const CloudAccount::Read account = account_();
    worker_.post([session = session_, account, timeout = timeout_, work = std::move(work), done = std::move(done)] {
        std::exception_ptr failure;
        try {
            switch (account.outcome) {
                case CloudAccount::Read::Outcome::signedOut:
                    throw MacLinkCloudError(MacLinkCloudError::Code::notSignedIn);
                case CloudAccount::Read::Outcome::unavailable:
                    throw MacLinkCloudError(MacLinkCloudError::Code::unavailable);
                case CloudAccount::Read::Outcome::found: break;
            }
            // The clock starts when the worker reaches the job, so time spent queued does not
            // count. Connecting and the work share this one deadline: if connecting takes 12 s of
            // 30 s, 18 s are left for the statements.
            const Deadline deadline = std::chrono::steady_clock::now() + timeout;
            session->open(account.account, timeout, deadline);
            work(*session, deadline);
        } catch (const platform::DatabaseFailure& e) {
            // Database failures are turned into cloud errors here; anything else the job throws,
            // such as notSignedIn or restricted, reaches done unchanged.
            failure = std::make_exception_ptr(CloudErrorCode::error(e));
        } catch (...) {
            failure = std::current_exception();
        }
        // Runs after failures too, and before the next job, so that a connection lost in this
        // operation is not kept for later ones.
        session->closeIfLost();
        platform::postToMainThread([done, failure] { done(failure); });
    });
}

void PostgresCloud::checkAccount(Done done) {
    run(
        [](Session& session, Deadline deadline) {
            // Membership comes first: an account that is no member reports restricted, even if it
            // has no password either.
            if (!PostgresRecords::role(session.connection(), deadline).member)
                throw MacLinkCloudError(MacLinkCloudError::Code::restricted);
            // Derived here, off the main thread, before the first upload needs it.
            session.key();
        },
        std::move(done));
}

void PostgresCloud::createZone(Done done) {
    run(
        [](Session& session, Deadline deadline) {
            // An existing zone leaves the insert without effect, so asking again succeeds.
            session.query("INSERT INTO kelvora.zones (zone_name) VALUES ($1) ON CONFLICT DO NOTHING", {zoneName},
                          deadline);
        },
        std::move(done));
}

void PostgresCloud::saveSubscription(Done done) {
    run(
        [](Session& session, Deadline deadline) {
            // Content-available only: the push carries nothing but its arrival.
            session.query(
                "INSERT INTO kelvora.subscriptions (subscription_id, zone_name) VALUES ($1, $2) "
                "ON CONFLICT (owner, subscription_id) DO UPDATE SET zone_name = EXCLUDED.zone_name",
                {MacLinkRecords::subscriptionID, zoneName}, deadline);
        },
        std::move(done));
}

void PostgresCloud::fetchViewerUntil(const std::string& macID, ViewerDone done) {
    // Carries the result from the worker to done. The worker has finished writing it before run()
    // posts done, so the two threads do not touch it at once.
    auto until = std::make_shared<std::optional<TimePoint>>();
    run(
        [until, recordName = MacLinkRecords::viewerRecordName(macID)](Session& session, Deadline deadline) {
            // Just these two codes leave until empty with no failure. Others are rethrown, so the
            // caller can tell that nobody watches from not having found out.
            try {
                *until = MacLinkRecords::viewerUntil(
                    PostgresRecords::fetchFields(session.connection(), recordName, deadline));
            } catch (const CloudServiceError& e) {
                // The phone never wrote one, or the zone is not there yet: no viewer.
                if (e.code() != CloudErrorCode::unknownItem && e.code() != CloudErrorCode::zoneNotFound) throw;
            }
        },
        [until, done = std::move(done)](const std::exception_ptr& failure) {
            done(failure ? std::nullopt : *until, failure);
        });
}

void PostgresCloud::saveStatus(const Status& status, Done done) {
    run(
        [status](Session& session, Deadline deadline) {
            // The key is fetched and the fields are built inside the job, on the worker, from the
            // copy of the status it captured.
            PostgresRecords::save(session.connection(), status.macID, MacLinkRecords::statusType,
                                  MacLinkRecords::statusFields(status, session.key()), deadline);
        },
        std::move(done));
}

void PostgresCloud::deleteRecord(const std::string& recordName, Done done) {
    run(
        [recordName](Session& session, Deadline deadline) {
            // A record that is not there matches no row, and the operation still succeeds.
            session.query("DELETE FROM kelvora.records WHERE zone_name = $1 AND record_name = $2",
                          {zoneName, recordName}, deadline);
        },
        std::move(done));
}

}  // namespace kelvora
