#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "link/wire/bytes.h"
#include "model/time_point.h"

namespace kelvora {

// Why the cloud account cannot be used.
class MacLinkCloudError : public std::runtime_error {
public:
    enum class Code { notSignedIn, restricted, unavailable };

    explicit MacLinkCloudError(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

// A failure the cloud service reported, with CloudKit's numeric error code
// (11 unknown item, 25 quota exceeded, ...) and the service's own description.
class CloudServiceError : public std::runtime_error {
public:
    CloudServiceError(int code, const std::string& description);
    int code() const { return code_; }

private:
    int code_;
};

// The cloud side of the phone link: the account, the link's zone and its
// subscription, the Mac's status record and the phone's viewer record in the
// user's private database. Keeps no state; none of it retries.
//
// Every operation but isAvailable completes by calling its done handler on the
// main thread, never before the call returns, so the main thread never waits
// on the network. A failure is handed over as the exception the operation
// failed with: a MacLinkCloudError, a CloudServiceError or another error
// (null on success).
class MacLinkCloud {
public:
    using Done = std::function<void(std::exception_ptr failure)>;
    using ViewerDone = std::function<void(std::optional<TimePoint> until, std::exception_ptr failure)>;

    // What one upload writes into the status record.
    struct Status {
        std::string macID;  // names the record
        Bytes payload;      // the payload's JSON
        int64_t intervalSeconds = 0;
        TimePoint updatedAt;
        std::string name;  // the computer's
        std::optional<std::string> model;
        Bytes lanKey;
        std::string alerts = "[]";  // the active alerts' JSON list
    };

    virtual ~MacLinkCloud() = default;

    // Whether the link may use the cloud at all in this process.
    virtual bool isAvailable() const = 0;
    // Succeeds when the account is usable; MacLinkCloudError says why not.
    virtual void checkAccount(Done done) = 0;
    virtual void createZone(Done done) = 0;
    virtual void saveSubscription(Done done) = 0;
    // The viewer's "until": none when the phone never wrote one or the zone does not exist yet.
    virtual void fetchViewerUntil(const std::string& macID, ViewerDone done) = 0;
    // Replaces the status record.
    virtual void saveStatus(const Status& status, Done done) = 0;
    virtual void deleteRecord(const std::string& recordName, Done done) = 0;
    // Ends the cloud's connections once the operations asked for before are
    // done; an operation asked for later connects again.
    virtual void closeConnections(Done done) = 0;

    // The user's text for any failure of the operations above (or of anything else).
    static std::string message(const std::exception_ptr& error);
};

}  // namespace kelvora
