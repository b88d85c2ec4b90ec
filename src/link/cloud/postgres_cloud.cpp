#include "link/cloud/postgres_cloud.h"

#include <algorithm>

#include "link/cloud/cloud_error_code.h"
#include "link/cloud/mac_link_records.h"
#include "link/cloud/postgres_records.h"
#include "platform/main_thread.h"

namespace kelvora {

using Deadline = platform::DatabaseConnection::Deadline;

// What the worker keeps between operations.
class PostgresCloud::Session {
public:
    Session(std::shared_ptr<OwnCloudSessions> own, std::chrono::milliseconds maximumAge)
        : own_(std::move(own)), maximumAge_(maximumAge) {}

    // Connects for the account unless already connected to it. The server
    // gives up a statement soon after the operation has, rather than finish
    // it for nobody; the margin keeps its answer from beating the timeout.
    // A connection is made again once it is maximumAge old, so a
    // password changed on the server shows as a refused login in that time
    // instead of uploads sealed with a key the phone no longer has.
    void open(const CloudAccount::Read& read, std::chrono::milliseconds timeout, Deadline deadline) {
        const auto now = std::chrono::steady_clock::now();
        const platform::DatabaseAccount& account = read.account;
        if (connection_ && connection_->usable() && account.connection == account_.connection &&
            account.password == account_.password && now - openedAt_ < maximumAge_)
            return;
        close();
        account_ = account;
        key_ = read.key;
        connection_ = platform::connectToDatabase(account, deadline);
        openedAt_ = now;
        // Entered before its first change, which the push channel then passes over.
        entry_.emplace(own_, connection_->serverProcess());
        PostgresRecords::limitWaits(*connection_, timeout + std::chrono::seconds(1), deadline);
    }

    // No connection kept, and no key, for an account the computer left.
    void close() {
        entry_.reset();
        connection_.reset();
        key_.reset();
        account_ = {};
    }

    // A lost connection leaves the set at once: its server process may come
    // to serve another session, whose changes must wake us.
    void closeIfLost() {
        if (connection_ && !connection_->usable()) {
            entry_.reset();
            connection_.reset();
        }
    }

    platform::DatabaseRows query(const std::string& sql, const std::vector<std::string>& parameters,
                                 Deadline deadline) {
        return connection_->query(sql, parameters, deadline);
    }
    platform::DatabaseConnection& connection() { return *connection_; }

    // The account key, derived where the account was read; an account without
    // a password has none and counts as signed out.
    const SymmetricKey& key() const {
        if (!key_) throw MacLinkCloudError(MacLinkCloudError::Code::notSignedIn);
        return *key_;
    }

private:
    const std::shared_ptr<OwnCloudSessions> own_;
    const std::chrono::milliseconds maximumAge_;
    platform::DatabaseAccount account_;
    std::unique_ptr<platform::DatabaseConnection> connection_;
    std::chrono::steady_clock::time_point openedAt_;
    std::optional<OwnCloudSessions::Entry> entry_;  // connection_'s, while it is open
    std::optional<SymmetricKey> key_;
};

namespace {

const std::string zoneName = MacLinkRecords::zone;

// A login the server refused (a wrong or changed password, a role that is
// gone) means, for the account check, that nobody usable is signed in.
std::exception_ptr asAccountFailure(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const CloudServiceError& e) {
        if (e.code() == CloudErrorCode::notAuthenticated)
            return std::make_exception_ptr(MacLinkCloudError(MacLinkCloudError::Code::notSignedIn));
    } catch (...) {
    }
    return failure;
}

}  // namespace

PostgresCloud::PostgresCloud(bool available, AccountSource account, std::chrono::milliseconds timeout,
                             std::shared_ptr<OwnCloudSessions> ownSessions, std::chrono::milliseconds connectionAge)
    : available_(available),
      account_(std::move(account)),
      timeout_(timeout),
      session_(std::make_shared<Session>(std::move(ownSessions), connectionAge)) {}

PostgresCloud::~PostgresCloud() = default;

bool PostgresCloud::availableFor(const std::vector<std::string>& arguments, bool underTestHost) {
    return !underTestHost && std::find(arguments.begin(), arguments.end(), "-noCloud") == arguments.end();
}

void PostgresCloud::onLoginRefused(std::function<void()> handler) { loginRefused_ = std::move(handler); }

void PostgresCloud::run(std::function<void(Session&, Deadline)> work, Done done) {
    // The account is read on the worker: where it is kept may be slow to answer.
    worker_.post([session = session_, account = account_, loginRefused = loginRefused_, timeout = timeout_,
                  work = std::move(work), done = std::move(done)] {
        std::exception_ptr failure;
        try {
            const CloudAccount::Read read = account();
            switch (read.outcome) {
                case CloudAccount::Read::Outcome::signedOut:
                    session->close();
                    throw MacLinkCloudError(MacLinkCloudError::Code::notSignedIn);
                case CloudAccount::Read::Outcome::unavailable:
                    session->close();
                    throw MacLinkCloudError(MacLinkCloudError::Code::unavailable);
                case CloudAccount::Read::Outcome::found: break;
            }
            const Deadline deadline = std::chrono::steady_clock::now() + timeout;
            session->open(read, timeout, deadline);
            work(*session, deadline);
        } catch (const platform::DatabaseFailure& e) {
            const CloudServiceError error = CloudErrorCode::error(e);
            if (error.code() == CloudErrorCode::notAuthenticated && loginRefused) loginRefused();
            failure = std::make_exception_ptr(error);
        } catch (...) {
            failure = std::current_exception();
        }
        session->closeIfLost();
        platform::postToMainThread([done, failure] { done(failure); });
    });
}

void PostgresCloud::checkAccount(Done done) {
    run(
        [](Session& session, Deadline deadline) {
            if (!PostgresRecords::role(session.connection(), deadline).member)
                throw MacLinkCloudError(MacLinkCloudError::Code::restricted);
            // Without a key there is nothing to seal uploads with.
            session.key();
        },
        [done = std::move(done)](const std::exception_ptr& failure) { done(asAccountFailure(failure)); });
}

void PostgresCloud::createZone(Done done) {
    run([](Session& session, Deadline deadline) { session.query("SELECT kelvora.put_zone($1)", {zoneName}, deadline); },
        std::move(done));
}

void PostgresCloud::saveSubscription(Done done) {
    run(
        [](Session& session, Deadline deadline) {
            // Content-available only: the push carries nothing but its arrival.
            session.query("SELECT kelvora.put_subscription($1, $2)", {MacLinkRecords::subscriptionID, zoneName},
                          deadline);
        },
        std::move(done));
}

void PostgresCloud::fetchViewerUntil(const std::string& macID, ViewerDone done) {
    auto until = std::make_shared<std::optional<TimePoint>>();
    run(
        [until, recordName = MacLinkRecords::viewerRecordName(macID)](Session& session, Deadline deadline) {
            try {
                // Only "until" is fetched; an oversized record stays on the server and counts as none.
                const auto field = PostgresRecords::fetchField(session.connection(), recordName, "until",
                                                               MacLinkRecords::maxViewerFieldsBytes, deadline);
                if (field) *until = MacLinkRecords::viewerUntilField(*field);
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
            PostgresRecords::save(session.connection(), status.macID, MacLinkRecords::statusType,
                                  MacLinkRecords::statusFields(status, session.key()), deadline);
        },
        std::move(done));
}

void PostgresCloud::deleteRecord(const std::string& recordName, Done done) {
    run(
        [recordName](Session& session, Deadline deadline) {
            session.query("SELECT kelvora.delete_record($1, $2)", {zoneName, recordName}, deadline);
        },
        std::move(done));
}

void PostgresCloud::closeConnections(Done done) {
    // Behind whatever is queued, and without reading the account: a signed-out
    // account's connection is closed too.
    worker_.post([session = session_, done = std::move(done)] {
        session->close();
        platform::postToMainThread([done] { done(nullptr); });
    });
}

}  // namespace kelvora
